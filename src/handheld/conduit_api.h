// The entry points that the HotSync Manager finds in a conduit by their plain names, with C
// linkage, and the blocks passed to them. The conduit (libtalvocond.so) defines them;
// talvo-hotsync looks them up with dlsym and calls them as the HotSync Manager did.
#pragma once

#include <cstdint>

extern "C" {

// Sync types: the first field of the sync properties block.
enum : std::int32_t {
    eFast = 0,
    eSlow = 1,
    eHHtoPC = 2,
    ePCtoHH = 3,
    eInstall = 4,
    eBackup = 5,
    eDoNothing = 6,
    eProfileInstall = 7,
};

// The names of the sync types, indexed by value.
inline constexpr const char* kSyncTypeNames[] = {
    "eFast", "eSlow", "eHHtoPC", "ePCtoHH", "eInstall", "eBackup", "eDoNothing", "eProfileInstall"};
inline constexpr std::int32_t kSyncTypeCount = 8;

// What the HotSync Manager tells the conduit about the sync it is to run.
struct ConduitSyncProperties {
    std::int32_t sync_type;
};

// Kinds of information that GetConduitInfo answers.
enum : std::int32_t {
    eConduitName = 0,
    eMfcVersion = 1,
    eDefaultAction = 2,
};

// The input block of GetConduitInfo for eConduitName: version must be 1 and size 80.
struct ConduitRequestInfo {
    std::uint32_t version;
    std::uint32_t size;
    std::uint8_t reserved[72];
};
inline constexpr std::uint32_t kConduitRequestInfoVersion = 1;
inline constexpr std::uint32_t kConduitRequestInfoSize = 80;
static_assert(sizeof(ConduitRequestInfo) == 80, "the request block is 80 bytes");

// Results of GetConduitInfo besides 0.
enum : std::int32_t {
    CONDERR_UNSUPPORTED_CONDUITINFO_ENUM = 4208,
    CONDERR_INVALID_PTR = 4209,
    CONDERR_INVALID_OUTSIZE = 4211,
    CONDERR_INVALID_INPUT_PTR = 4212,
    CONDERR_INVALID_STRUCTURE = 4213,
    CONDERR_INVALID_OUTSIZE_PTR = 4215,
};

// Activity codes of the HotSync log entries that a conduit adds.
enum : std::int32_t {
    slText = -1,  // a line of text
    slSyncStarted = 19,
    slSyncFinished = 20,
    // A failure the user must know of: the HotSync reports the sync as not complete.
    slSyncError = 21,
    // The conduit's closing count of what the sync did.
    slSyncSummary = 22,
};

// Runs one whole sync; 0, or the result of a failed registration. progress is not used.
typedef std::int32_t (*OpenConduitFn)(void* progress, const ConduitSyncProperties* properties);
// Copies the conduit's name into name (size bytes, zero-filled first); 0.
typedef std::int32_t (*GetConduitNameFn)(char* name, std::uint16_t size);
typedef std::uint32_t (*GetConduitVersionFn)(void);
// Answers one kind of information into output (*output_size bytes); 0 or a CONDERR_ result.
typedef std::int32_t (*GetConduitInfoFn)(std::int32_t kind, const void* input, void* output,
                                         std::uint32_t* output_size);
// The conduit's settings; 0.
typedef std::int32_t (*ConfigureConduitFn)(void);

}  // extern "C"
