// The fixtures of a template changed without a new VKTIMESTAMP: the template a record was
// charted with, the same file edited under its time stamp (chief complaint 1 and field 2 now
// mean something else), and a chart of such a record.
#pragma once

#include <string>

namespace talvo::testing_support {

inline const std::string kSameStampDir = std::string(TALVO_FIXTURES_DIR) + "/same_stamp";
inline const std::string kDizzinessTemplate = kSameStampDir + "/dizziness_template.txt";
inline const std::string kChestPainSameStamp = kSameStampDir + "/chest_pain_same_stamp.txt";
inline const std::string kDizzinessChart = kSameStampDir + "/dizziness.chart";
// The time stamp both templates carry, and its archived name.
inline const std::string kSameStamp = "1200000000";
inline const std::string kSameStampArchived = "app_def_1200000000.txt";

}  // namespace talvo::testing_support
