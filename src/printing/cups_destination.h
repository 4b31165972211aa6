// CUPS destinations: the default one found, a destination measured on the paper asked for,
// and given finished jobs printed on that paper. The server is the one libcups names (CUPS_SERVER,
// client.conf, else the local scheduler). No step may hold a sync for long: each one (finding the
// default, reading the media, handing a job over) has kCupsStepSeconds for connecting and every
// request, and a server that accepts and never answers fails the step when they have passed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/printing.h"
#include "platform/status.h"
#include "printing/job_sink.h"

namespace talvo {

inline constexpr double kCupsStepSeconds = 8.0;
// The driver name under which CUPS destinations appear.
inline constexpr const char* kCupsDriver = "CUPS";

// The default destination's names; fails without a server or a default destination.
Status cups_default_printer(PrinterNames& names);

// The destination of names, ready to take jobs on paper: its page geometry at 600 dots per
// inch for that paper's media (with the destination's unprintable margins; the whole sheet
// when the destination lists no media at all) in *geometry, and every job sent with that
// media, in out. Fails when it cannot be used: the server does not know the destination, or
// the destination lists media but not that paper.
Status open_cups_destination(const PrinterNames& names, PaperSize paper, PageGeometry* geometry,
                             std::unique_ptr<JobSink>& out);

// The names of the server's destinations (QUEUE or QUEUE/INSTANCE), for a user to choose
// from; fails (naming the server and the reason) when the server cannot be reached in time.
Status cups_destination_names(std::vector<std::string>& names);

}  // namespace talvo
