/*
 * Translates between numbers and fixed texts for body locations and diagrams, using two constant
 * tables whose order is the numbering. Locations count from 0, so a bit number indexes its table
 * directly; diagrams count from 1, which leaves 0 free to mean no diagram. A bad location number
 * fails an assertion, while an unknown diagram name or number is answered with 0 or nullptr for
 * the caller to test.
 */
#include "templates/body_locations.h"

#include <array>
#include <cstring>

#include "support/failure.h"

namespace talvo {
namespace {

// The position of a label is its bit number in a field's body-location block, so bit 100 is "right
// carotid". Inserting, removing or reordering an entry would rename the marks of records already
// charted. The array size is fixed by kNumBodyLocations: an extra label does not compile, but one
// too few leaves a null pointer at the end.
constexpr std::array<const char*, kNumBodyLocations> kLocationLabels = {
    // 0 to 15: head and neck
    "Eye - right",
    "Eye - left",
    "Scalp - anterior",
    "Scalp - posterior",
    "Forehead - right",
    "Forehead - left",
    "Cheek - right",
    "Cheek - left",
    "Lip",
    "Chin",
    "Neck - right anterior",
    "Neck - left anterior",
    "Neck - right posterior",
    "Neck - left posterior",
    "Ear - right",
    "Ear - left",
    // 16 to 25: chest, back, shoulders
    "Chest - right",
    "Chest - left",
    "Back- upper right",
    "Back - upper left",
    "Back - lower right",
    "Back - lower, left",
    "Shoulder - right anterior",
    "Shoulder - left anterior",
    "Shoulder - right posterior",
    "Shoulder - left posterior",
    // 26 to 53: arms and hands
    "Arm - upper right",
    "Arm - upper left",
    "Antecubital - right",
    "Antecubital - left",
    "Elbow - right",
    "Elbow - left",
    "Arm - lower right",
    "Arm - lower left",
    "Wrist - right",
    "Wrist - left",
    "Wrist - dorsal right",
    "Wrist - dorsal left",
    "Wrist - right volar",
    "Wrist - left volar",
    "Palm - right",
    "Palm - left",
    "Hand - dorsal right",
    "Hand - dorsal left",
    "Thumb - right",
    "Thumb - left",
    "Index finger - right",
    "Index finger - left",
    "Middle finger - right",
    "Middle finger - left",
    "Ring finger - right",
    "Ring finger - left",
    "Little finger - right",
    "Little finger - left",
    // 54 to 67: abdomen and pelvis
    "Abdomen - upper right",
    "Abdomen - upper left",
    "Abdomen - lower right",
    "Abdomen - lower left",
    "Buttock - right",
    "Buttock - left",
    "Perineum - right",
    "Perineum - left",
    "Suprapubic",
    "Penis",
    "Scrotum - right",
    "Scrotum - left",
    "Upper body",
    "Lower body",
    // 68 to 79: legs
    "Thigh - right anterior",
    "Thigh - left anterior",
    "Thigh - right posterior",
    "Thigh - left posterior",
    "Knee - right",
    "Knee - left",
    "Popliteal area - right",
    "Popliteal area - left",
    "Lower leg - right anterior",
    "Lower leg - left anterior",
    "Lower leg - right posterior",
    "Lower leg - left posterior",
    // 80 to 99: ankles and feet
    "Ankle - right anterior",
    "Ankle - left anterior",
    "Ankle - right posterior",
    "Ankle - left posterior",
    "Heel - right",
    "Heel - left",
    "Foot - right dorsal",
    "Foot - left dorsal",
    "Foot - right plantar",
    "Foot - left plantar",
    "Great toe - right",
    "Great toe - left",
    "2nd toe - right",
    "2nd toe - left",
    "3rd toe - right",
    "3rd toe - left",
    "4th toe - right",
    "4th toe - left",
    "5th toe - right",
    "5th toe - left",
    // 100 to 111: pulses
    "right carotid",
    "left carotid",
    "right brachial",
    "left brachial",
    "right radial",
    "left radial",
    "right femoral",
    "left femoral",
    "right popliteal",
    "left popliteal",
    "right pedal",
    "left pedal",
    // 112 to 118: neck vertebras
    "C1 Vertebra",
    "C2 Vertebra",
    "C3 Vertebra",
    "C4 Vertebra",
    "C5 Vertebra",
    "C6 Vertebra",
    "C7 Vertebra",
    // 119 to 123: sinuses
    "Sinus - frontal",
    "Sinus - right maxillary",
    "Sinus - left maxillary",
    "Sinus - right mastoid",
    "Sinus - left mastoid",
    // 124 to 139: eyes
    "Eyebrow - right",
    "Eyebrow - left",
    "Upper lid - right",
    "Upper lid - left",
    "Lower lid - right",
    "Lower lid - left",
    "Lateral canthus - right",
    "Lateral canthus - left",
    "Medial canthus - right",
    "Medial canthus - left",
    "Lateral conjuctiva - right",
    "Lateral conjuctiva - left",
    "Medial conjuctiva - right",
    "Medial conjuctiva - left",
    "Cornea - right",
    "Cornea - left",
    // 140 to 141
    "Epigastric",
    "Periumbilical",
};

// Position plus one is the diagram number: "torso" is 1 and "eyes" is 9. These texts are also what
// a template value is matched against, so changing a spelling here changes which templates are
// recognised.
constexpr std::array<const char*, kNumDiagrams> kDiagramNames = {
    "torso", "head", "hands", "legs", "feet", "pulses", "neck vertebras", "sinuses", "eyes",
};

}  // namespace

const char* get_bodyloc_label(std::int32_t bit) {
    // Must come before the lookup, because the cast below would turn a negative bit into a huge
    // index. The valid range ends at 141, "Periumbilical".
    check_assertion_void(bit >= 0 && bit < kNumBodyLocations,
                         "Invalid bitnum in get_bodyloc_label");
    return kLocationLabels[static_cast<std::size_t>(bit)];
}

std::int32_t diagram_number(const char* name) {
    for (std::size_t i = 0; i < kDiagramNames.size(); ++i) {
        // An exact match, including case and inner spaces: "hands" is found at index 2 and gives
        // 3, while "Hands" falls through to 0.
        if (std::strcmp(kDiagramNames[i], name) == 0) {
            return static_cast<std::int32_t>(i) + 1;
        }
    }
    return 0;
}

const char* diagram_name(std::int32_t number) {
    // Rejects 0, the answer diagram_number gives for an unknown name, so its result can be passed
    // straight in. Number 9 passes and reads index 8.
    if (number < 1 || number > kNumDiagrams) {
        return nullptr;
    }
    return kDiagramNames[static_cast<std::size_t>(number - 1)];
}

}  // namespace talvo
