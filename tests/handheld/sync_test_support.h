// What the tests of libtalvosync.so share: a handheld directory attached to the layer for the
// test's length (the fault switches cleared before and after), and databases made and read
// back as files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/big_endian.h"
#include "common/test_support.h"
#include "handheld/palm_database.h"
#include "handheld/sync_manager.h"

namespace talvo::testing_support {

inline PalmRecord palm_record(std::uint8_t attributes, std::uint32_t id, const std::string& text) {
    return PalmRecord{attributes, id, std::vector<unsigned char>(text.begin(), text.end())};
}

inline std::string record_text(const PalmRecord& record) {
    return std::string(record.data.begin(), record.data.end());
}

class AttachedHandheld : public ::testing::Test {
  protected:
    void SetUp() override {
        clear_switches();
        ASSERT_EQ(TalvoSyncAttach(dir_.path().c_str()), SYNCERR_NONE);
    }
    void TearDown() override {
        TalvoSyncDetach();
        clear_switches();
    }
    static void clear_switches() {
        ::unsetenv("TALVO_SYNC_FAIL_AFTER");
        ::unsetenv("TALVO_SYNC_FAIL_AT");
    }

    std::string path_of(const std::string& name) const { return dir_.file(name + ".pdb"); }

    // Writes a database of creator Vsk1 and type Pat0 with the given records.
    void make_database(const std::string& name, std::vector<PalmRecord> records,
                       std::uint32_t seed = 0) {
        PalmDatabase db;
        db.name = name;
        db.type = four_char_code("Pat0");
        db.creator = four_char_code("Vsk1");
        db.unique_id_seed = seed;
        db.records = std::move(records);
        ASSERT_TRUE(succeeded(write_palm_database(path_of(name), db)));
    }

    PalmDatabase database(const std::string& name) const {
        PalmDatabase db;
        EXPECT_TRUE(succeeded(read_palm_database(path_of(name), db)));
        return db;
    }

    std::string bytes_of(const std::string& name) const { return read_file(path_of(name)); }

    // The file's inode: a file rewritten through a rename gets a new one.
    ino_t inode_of(const std::string& name) const {
        struct stat st {};
        EXPECT_EQ(::stat(path_of(name).c_str(), &st), 0);
        return st.st_ino;
    }

    SyncDbHandle open(const std::string& name, std::uint8_t mode) {
        SyncDbHandle db = 0;
        EXPECT_EQ(SyncOpenDatabase(name.c_str(), 0, &db, mode), SYNCERR_NONE) << name;
        return db;
    }

    SyncResult write(SyncDbHandle db, const std::string& text, std::uint32_t id = 0) {
        SyncRecordInfo info{};
        info.db = db;
        info.record_id = id;
        info.byte_count = static_cast<std::uint32_t>(text.size());
        info.buffer = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
        return SyncWriteRec(&info);
    }

    static constexpr std::uint8_t kRead = SYNC_MODE_READ | SYNC_MODE_SHOW_PRIVATE;
    static constexpr std::uint8_t kReadWrite =
        SYNC_MODE_READ | SYNC_MODE_WRITE | SYNC_MODE_SHOW_PRIVATE;

    TempDir dir_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(64000);
};

}  // namespace talvo::testing_support
