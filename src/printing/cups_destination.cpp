/*
 * Finds, measures and feeds CUPS destinations through libcups. Each public function first opens a
 * CupsConnection, whose deadline and timeout flag decide how long its requests may wait and how
 * their failures are worded. CupsSink::open goes from connection to destination, capabilities and
 * media in that order, since each lookup needs the one before it. What it finds is kept in the
 * sink, and hand_over sends every job with it. Errors come back as a Status with a readable reason
 * and an errno value.
 */
#include "printing/cups_destination.h"

#include <cups/cups.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/bounded_format.h"
#include "platform/paper.h"

namespace talvo {
namespace {

using Clock = std::chrono::steady_clock;

// Only reported in the geometry. The pixel sizes come from to_pixels, so both must speak of the
// same resolution.
constexpr double kDotsPerInch = 600.0;
// How often a waiting request asks whether its time is up.
constexpr double kPollSeconds = 0.25;
// Cancelling a job that failed on the way gets this long of its own.
constexpr double kCancelSeconds = 2.0;

std::int32_t to_pixels(int hundredths_mm) {
    // CUPS gives media sizes and margins in hundredths of a millimetre: 2540 is one inch, thus 600
    // pixels.
    return hundredths_mm_to_pixels(hundredths_mm);
}

// A failure that the server's answer tells, in the words the user sees.
Status cups_failure(std::string reason, int error = EIO) {
    // EIO stands for a failure with no closer errno; callers pass ENOENT, EINVAL or ENOTSUP where
    // they know more.
    return Status::with_reason("", "", std::move(reason), error);
}

// One connection to the CUPS server, whose connect and requests all end by a deadline.
class CupsConnection {
  public:
    CupsConnection() = default;
    // No copies: the destructor closes http_, and libcups keeps this object's address for the
    // timeout callback, so it must stay where it is while connected.
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;
    ~CupsConnection() {
        if (http_ != nullptr) {
            httpClose(http_);
        }
    }

    // Connects within seconds.
    Status open(double seconds) {
        // Read CUPS_SERVER afresh: the environment names the server of this job.
        cupsSetServer(nullptr);
        // Copied, because the text returned belongs to libcups.
        std::string host = cupsServer();
        int port = ippPort();
        // A local socket is named by its path; a host by name and port.
        server_ = host[0] == '/' ? host : host + ":" + std::to_string(port);
        // The clock starts before the connect, so connecting uses up time of the requests that
        // follow: of 8 seconds, a connect of 3 leaves them 5.
        restart_clock(seconds);
        // Cleared so that an old errno is not taken for the reason. If it is still 0 after a
        // failed connect, the failure is reported as "no answer" with ETIMEDOUT.
        errno = 0;
        http_ = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             static_cast<int>(seconds * 1000), nullptr);
        // Saved at once, since building the message may change errno.
        int error = errno;
        if (http_ == nullptr) {
            return cups_failure("cannot connect to the CUPS server " + server_ + ": " +
                                    (error != 0 ? std::strerror(error) : "no answer"),
                                error != 0 ? error : ETIMEDOUT);
        }
        // libcups calls in_time whenever a wait has lasted kPollSeconds, so a silent server is
        // given up within about a quarter of a second after the deadline.
        httpSetTimeout(http_, kPollSeconds, &CupsConnection::in_time, this);
        return Status::ok();
    }

    // Gives the next requests seconds from now.
    void restart_clock(double seconds) {
        deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(seconds));
        // Without this, last_error would blame an earlier timeout for a later refusal.
        timed_out_ = false;
    }

    http_t* http() const { return http_; }
    const std::string& server() const { return server_; }

    // Why the last request failed.
    std::string last_error() const {
        // Asked first, since libcups does not know that our deadline ended the wait.
        if (timed_out_) {
            return "the CUPS server " + server_ + " did not answer in time";
        }
        const char* text = cupsLastErrorString();
        return text != nullptr && *text != '\0' ? text : "unknown CUPS error";
    }

  private:
    // Returns 1 to go on waiting and 0 to give up. It is static because libcups takes a plain
    // function pointer; data is the object that open passed.
    static int in_time(http_t*, void* data) {
        auto* self = static_cast<CupsConnection*>(data);
        if (Clock::now() < self->deadline_) {
            return 1;
        }
        self->timed_out_ = true;
        return 0;
    }

    http_t* http_ = nullptr;
    std::string server_;
    // On the steady clock, so setting the system time neither shortens nor lengthens a wait.
    Clock::time_point deadline_;
    bool timed_out_ = false;
};

struct DestDeleter {
    // cupsGetNamedDest returns an array of one destination, hence the count of 1.
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct DestInfoDeleter {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};

// Job options, freed with the sink.
class JobOptions {
  public:
    JobOptions() = default;
    // A copy would free the same option array twice.
    JobOptions(const JobOptions&) = delete;
    JobOptions& operator=(const JobOptions&) = delete;
    ~JobOptions() { cupsFreeOptions(count_, options_); }
    void add(const char* name, const char* value) {
        // Adding may move the array, so the pointer and the count are both updated. libcups copies
        // the name and the value, so the caller's strings need not outlive the call.
        count_ = cupsAddOption(name, value, count_, &options_);
    }
    int count() const { return count_; }
    cups_option_t* options() const { return options_; }

  private:
    int count_ = 0;
    cups_option_t* options_ = nullptr;
};

// A destination with its connection, taking finished PDF jobs.
class CupsSink : public JobSink {
  public:
    explicit CupsSink(std::string name) : name_(std::move(name)) {}

    // Must succeed before hand_over is called, which uses the connection, destination,
    // capabilities and options set here.
    Status open(PaperSize paper, PageGeometry* geometry) {
        if (Status connected = connection_.open(kCupsStepSeconds); !connected) {
            return connected;
        }
        std::string queue = name_;
        std::string instance;
        // "lab/draft" is the queue "lab" with the instance "draft". Without a slash the instance
        // stays empty and is passed as null, which means the plain queue.
        std::size_t slash = name_.find('/');
        if (slash != std::string::npos) {
            queue = name_.substr(0, slash);
            instance = name_.substr(slash + 1);
        }
        http_t* http = connection_.http();
        dest_.reset(
            cupsGetNamedDest(http, queue.c_str(), instance.empty() ? nullptr : instance.c_str()));
        if (!dest_) {
            return cups_failure("no destination " + name_ + " on the CUPS server " +
                                    connection_.server() + ": " + connection_.last_error(),
                                ENOENT);
        }
        // The media lookups below and the job requests in hand_over all need these capabilities.
        info_.reset(cupsCopyDestInfo(http, dest_.get()));
        if (!info_) {
            return cups_failure("cannot read the capabilities of " + name_ + ": " +
                                connection_.last_error());
        }
        cups_size_t size{};
        if (Status media = media_for(paper, &size); !media) {
            return media;
        }
        // Added once, here, so every job of this sink asks for the paper the geometry was measured
        // on.
        options_.add("media", size.media);
        geometry->physical_width = to_pixels(size.width);
        geometry->physical_height = to_pixels(size.length);
        geometry->offset_x = to_pixels(size.left);
        geometry->offset_y = to_pixels(size.top);
        // Both margins come off the sheet. US Letter is 21590 wide, or 5100 pixels; with margins
        // of 635 (150 pixels) on each side the page is 5100 - 150 - 150 = 4800 pixels wide,
        // starting at offset 150.
        geometry->page_width =
            geometry->physical_width - geometry->offset_x - to_pixels(size.right);
        geometry->page_height =
            geometry->physical_height - geometry->offset_y - to_pixels(size.bottom);
        geometry->dpi_x = static_cast<std::int32_t>(kDotsPerInch);
        geometry->dpi_y = static_cast<std::int32_t>(kDotsPerInch);
        // Margins that use up the sheet are refused, so a successful open gives a page of at least
        // one pixel each way.
        if (geometry->page_width <= 0 || geometry->page_height <= 0) {
            return cups_failure(
                "the " + std::string(size.media) + " media of " + name_ + " has no printable area",
                EINVAL);
        }
        return Status::ok();
    }

    const std::string& destination() const override { return name_; }

    // Creates the job, starts its one document, writes the PDF and finishes, in the order libcups
    // requires. Once the job exists, a failure goes through cancel. The output name is ignored, as
    // a queue has no file to name.
    Status hand_over(const std::string& doc_name, const std::string&,
                     const std::string& pdf) override {
        // The time between open and this job must not count against it.
        connection_.restart_clock(kCupsStepSeconds);
        http_t* http = connection_.http();
        int job_id = 0;
        ipp_status_t created =
            cupsCreateDestJob(http, dest_.get(), info_.get(), &job_id, doc_name.c_str(),
                              options_.count(), options_.options());
        // The IPP success codes end at IPP_STATUS_OK_CONFLICTING. Without a job id there is
        // nothing to cancel, so this returns directly.
        if (created > IPP_STATUS_OK_CONFLICTING || job_id <= 0) {
            return cups_failure("the job was refused: " + connection_.last_error());
        }
        // The final 1 marks the last document, which completes the job. HTTP_STATUS_CONTINUE means
        // the server is ready for the data.
        if (cupsStartDestDocument(http, dest_.get(), info_.get(), job_id, doc_name.c_str(),
                                  CUPS_FORMAT_PDF, 0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
            return cancel(job_id, "the document was refused: " + connection_.last_error());
        }
        if (cupsWriteRequestData(http, pdf.data(), pdf.size()) != HTTP_STATUS_CONTINUE) {
            // Read before finishing, because the finish call may replace the last error.
            std::string why = connection_.last_error();
            cupsFinishDestDocument(http, dest_.get(), info_.get());
            return cancel(job_id, "the document could not be sent: " + why);
        }
        // The server's verdict on the document arrives only here; a full write does not yet mean
        // that it was accepted.
        if (cupsFinishDestDocument(http, dest_.get(), info_.get()) > IPP_STATUS_OK_CONFLICTING) {
            return cancel(job_id, "the document was not accepted: " + connection_.last_error());
        }
        return Status::ok();
    }

  private:
    // The destination's media for paper, with its unprintable margins. A destination that
    // lists no media at all takes the whole sheet; one that lists media but not this paper
    // is refused rather than printed on the wrong paper.
    Status media_for(PaperSize paper, cups_size_t* size) {
        const PaperDimensions& wanted = paper_dimensions(paper);
        http_t* http = connection_.http();
        // A match without a positive width and length counts as no match, since no page could be
        // measured from it.
        if (cupsGetDestMediaByName(http, dest_.get(), info_.get(), wanted.pwg_name,
                                   CUPS_MEDIA_FLAGS_DEFAULT, size) &&
            size->width > 0 && size->length > 0) {
            return Status::ok();
        }
        if (cupsGetDestMediaCount(http, dest_.get(), info_.get(), CUPS_MEDIA_FLAGS_DEFAULT) > 0) {
            return cups_failure(
                name_ + " has no " + wanted.label + " paper (" + wanted.pwg_name + ")", ENOTSUP);
        }
        *size = cups_size_t{};
        // The margins stay zero from the reset, so open reports offset 0 and a page as large as
        // the sheet. The name is still needed for the media option.
        copy_bounded(size->media, sizeof size->media, wanted.pwg_name);
        size->width = wanted.width;
        size->length = wanted.length;
        return Status::ok();
    }

    // Cancels a job that failed on its way over, on a connection of its own (the job's
    // may be in the middle of a request), so that no half-sent job stays queued.
    Status cancel(int job_id, std::string reason) {
        CupsConnection fresh;
        // The job is only asked to be cancelled when the new connection stands; either failure
        // leaves cancelled false.
        bool cancelled =
            fresh.open(kCancelSeconds) &&
            cupsCancelDestJob(fresh.http(), dest_.get(), job_id) <= IPP_STATUS_OK_CONFLICTING;
        if (!cancelled) {
            reason += " (job " + std::to_string(job_id) + " could not be cancelled)";
        }
        // A failure even when the cancelling worked: the caller's document was not printed. The
        // first reason stays in front of the note about the job.
        return cups_failure(std::move(reason));
    }

    std::string name_;
    CupsConnection connection_;
    std::unique_ptr<cups_dest_t, DestDeleter> dest_;
    std::unique_ptr<cups_dinfo_t, DestInfoDeleter> info_;
    JobOptions options_;
};

}  // namespace

Status cups_default_printer(PrinterNames& names) {
    // Emptied first, so names left from an earlier call do not survive a failure.
    names = PrinterNames{};
    CupsConnection connection;
    if (Status connected = connection.open(kCupsStepSeconds); !connected) {
        return connected;
    }
    // A null name and instance ask libcups for the default destination.
    std::unique_ptr<cups_dest_t, DestDeleter> dest(
        cupsGetNamedDest(connection.http(), nullptr, nullptr));
    if (!dest) {
        return cups_failure("no default destination on the CUPS server " + connection.server() +
                                ": " + connection.last_error(),
                            ENOENT);
    }
    names.driver = kCupsDriver;
    // Written as QUEUE or QUEUE/INSTANCE, the form that CupsSink::open splits again.
    names.device = dest->name;
    if (dest->instance != nullptr) {
        names.device += std::string("/") + dest->instance;
    }
    // The option may be absent; the output is then left empty rather than failing.
    const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options);
    names.output = uri != nullptr ? uri : "";
    names.is_default = dest->is_default != 0;
    return Status::ok();
}

// Only names.device is used. On failure out is empty, but *geometry may already have been written,
// as when the media has no printable area.
Status open_cups_destination(const PrinterNames& names, PaperSize paper, PageGeometry* geometry,
                             std::unique_ptr<JobSink>& out) {
    out.reset();
    auto sink = std::make_unique<CupsSink>(names.device);
    if (Status opened = sink->open(paper, geometry); !opened) {
        return opened;
    }
    out = std::move(sink);
    return Status::ok();
}

Status cups_destination_names(std::vector<std::string>& names) {
    names.clear();
    CupsConnection connection;
    if (Status connected = connection.open(kCupsStepSeconds); !connected) {
        return connected;
    }
    cups_dest_t* dests = nullptr;
    // The array is ours to free, with the same count. The names are copied out of it first.
    int count = cupsGetDests2(connection.http(), &dests);
    for (int i = 0; i < count; ++i) {
        std::string name = dests[i].name;
        if (dests[i].instance != nullptr) {
            name += std::string("/") + dests[i].instance;
        }
        names.push_back(std::move(name));
    }
    cupsFreeDests(count, dests);
    return Status::ok();
}

}  // namespace talvo
