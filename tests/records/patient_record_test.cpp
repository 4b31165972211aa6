// The patient record: its typed readers, its file name, and patient-record files.
#include "records/patient_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/patient_record_maker.h"
#include "common/test_support.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using testing_support::exception_message;
using testing_support::image_bytes;
using testing_support::make_patient_record;
using testing_support::PatientSample;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// The record is owned by the returned pointer, so a temporary such as *make(sample) lives to the
// end of the full expression, long enough for a comparison of text read from it.
std::unique_ptr<Arecord> make(const PatientSample& sample) {
    auto rec = std::make_unique<Arecord>();
    make_patient_record(sample, *rec);
    return rec;
}

TEST(PatientRecord, ReadersOfTheCurrentLayout) {
    PatientSample sample;
    // Notes are numbered 0 to 129, so both ends are filled here, and 130 and -1 are the nearest
    // numbers that must fail. Note 0 has text but no requested space and note 3 the reverse, which
    // shows that the two are stored independently.
    sample.notes = {{0, "pain began at work"}, {129, "last note"}};
    sample.note_space = {3, 129};
    auto rec = make(sample);
    EXPECT_STREQ(patient_name(*rec), "DOE JOHN");
    EXPECT_STREQ(patient_age(*rec), "42");
    EXPECT_STREQ(id_text_1(*rec), "ID1");
    EXPECT_STREQ(id_text_2(*rec), "ID2");
    EXPECT_TRUE(is_male(*rec));
    EXPECT_FALSE(age_in_months(*rec));
    EXPECT_FALSE(age_in_days(*rec));
    EXPECT_EQ(chief_complaint_number(*rec), 4);
    EXPECT_EQ(template_timestamp(*rec), 931234567u);
    EXPECT_EQ(record_format_version(*rec), 2);
    EXPECT_EQ(first_field_bit(*rec), 160);
    EXPECT_EQ(third_layout_value(*rec), 7);
    EXPECT_EQ(first_field_string(*rec), 140);
    EXPECT_STREQ(medical_record_number(*rec), "A-77");
    EXPECT_STREQ(note_text(*rec, 0), "pain began at work");
    EXPECT_STREQ(note_text(*rec, 129), "last note");
    EXPECT_STREQ(note_text(*rec, 1), "");
    EXPECT_TRUE(note_requested(*rec, 3));
    EXPECT_TRUE(note_requested(*rec, 129));
    EXPECT_FALSE(note_requested(*rec, 0));
    EXPECT_EQ(assertion_message([&] { note_text(*rec, 130); }), "Invalid note number");
    EXPECT_EQ(assertion_message([&] { note_requested(*rec, -1); }), "Invalid note number");
}

TEST(PatientRecord, OlderLayoutHasFixedFieldStartsAndNoMedicalRecordNumber) {
    PatientSample sample;
    // With layout version 0 the readers return fixed field starts and ignore the slots that hold
    // them in the current layout.
    sample.layout_version = 0;
    sample.mrn = "not a record number";  // string 135 belongs to the field data here
    auto rec = make(sample);
    EXPECT_EQ(first_field_bit(*rec), kOldLayoutFirstFieldBit);
    EXPECT_EQ(third_layout_value(*rec), kOldLayoutThirdValue);
    EXPECT_EQ(first_field_string(*rec), kOldLayoutFirstFieldString);
    // The literals pin the constants themselves; the comparisons above would still pass if a
    // constant and the reader changed together.
    EXPECT_EQ(first_field_bit(*rec), 141);
    EXPECT_EQ(first_field_string(*rec), 135);
    EXPECT_STREQ(medical_record_number(*rec), "");

    // In the current layout string 135 is the medical record number, so an empty result can also
    // mean that none was entered, not just that the layout is old.
    sample.layout_version = 2;
    sample.mrn = "";
    EXPECT_STREQ(medical_record_number(*make(sample)), "");
}

TEST(PatientRecord, SignedAndUnsignedSlotsAndAgeUnits) {
    PatientSample sample;
    // The complaint number is the one signed value here. The field starts must come back unsigned:
    // 0x8001 is 32769, and reading it as a signed 16-bit value would give -32767.
    sample.chief_complaint = -1;
    sample.format_version = 3;
    sample.timestamp = 0xFFFFFFF0u;
    sample.first_bit = 0x8001;
    sample.third_value = 0xFFFF;
    // The reader returns the stored number without comparing it with the record's shape: 36864
    // strings would need 221184 bytes of tables, far more than the data area. That comparison is
    // made when a file is read.
    sample.first_string = 0x9000;
    sample.male = false;
    // Both age units are set at once to show that each reader looks at its own flag and neither
    // excludes the other.
    sample.months = true;
    sample.days = true;
    auto rec = make(sample);
    EXPECT_EQ(chief_complaint_number(*rec), -1);
    EXPECT_EQ(record_format_version(*rec), 3);
    // A format version above the supported maximum is passed through unchanged, so a caller has to
    // make this comparison itself.
    EXPECT_GT(record_format_version(*rec), kMaxRecordFormatVersion);
    EXPECT_EQ(template_timestamp(*rec), 0xFFFFFFF0u);
    EXPECT_EQ(first_field_bit(*rec), 0x8001);
    EXPECT_EQ(third_layout_value(*rec), 0xFFFF);
    EXPECT_EQ(first_field_string(*rec), 0x9000);
    EXPECT_FALSE(is_male(*rec));
    EXPECT_TRUE(age_in_months(*rec));
    EXPECT_TRUE(age_in_days(*rec));
}

TEST(PatientRecord, ARecordTooSmallForASlotFailsItsReader) {
    Arecord rec;
    rec.partition(4, 32, 4, 64, 0);
    // This must follow partition, which resets the version to 0. With version 0 the last two
    // readers would return their fixed answers and never touch the missing slots; version 1 makes
    // them read the record and fail.
    rec.set_layout_version(1);
    EXPECT_EQ(assertion_message([&] { record_format_version(rec); }), "Invalid int16 number");
    EXPECT_EQ(assertion_message([&] { medical_record_number(rec); }), "Invalid string number");
    EXPECT_EQ(assertion_message([&] { first_field_bit(rec); }), "Invalid int16 number");
}

TEST(PatientRecord, FileNameReplacesWhatAFileNameCannotHold) {
    struct Case {
        const char* name;
        const char* id1;
        const char* id2;
        const char* expected;
    };
    // Each unusable byte becomes one underscore, so the length is kept: the seven punctuation
    // characters give seven underscores. Control characters, 0x7F and bytes from 0x80 up count as
    // unusable, while dots and spaces stay. Empty parts still leave their two joining spaces,
    // giving a name of two spaces and the extension.
    const Case cases[] = {
        {"DOE JOHN", "ID1", "ID2", "DOE JOHN ID1 ID2.pat"},
        {"A/B:C", "1/2", "x:y", "A_B_C 1_2 x_y.pat"},
        {"TAB\tBELL\x07", "caf\xE9", "\x7F\x80\xFF", "TAB_BELL_ caf_ ___.pat"},
        {"\\*?\"<>|", "..", "/etc/passwd", "_______ .. _etc_passwd.pat"},
        {"", "", "", "  .pat"},
    };
    for (const Case& c : cases) {
        PatientSample sample;
        sample.name = c.name;
        sample.id1 = c.id1;
        sample.id2 = c.id2;
        // The old text shows that the builder replaces the output string and does not append to
        // it.
        dsstring out("left over");
        build_patient_record_file_name(*make(sample), out);
        EXPECT_STREQ(out.c_str(), c.expected) << c.name;
    }
}

// Each name part is cut at 259 characters, then the whole name at the end of its base to the
// longest name the directory allows; ".pat" always stays.
TEST(PatientRecord, FileNameIsCutToTheLongestNameTheDirectoryAllows) {
    // The limit in longest counts the extension, so the base gets longest - 4 bytes.
    struct Case {
        std::size_t name_length;
        std::string id2;
        std::size_t longest;
        std::string expected;  // N stands for the name's bytes
    };
    const std::string n247(247, 'N');
    // With 247 letters the base is 247 + 4 = 251 bytes, just what a limit of 255 leaves. With 248
    // it is 252, so the final B goes and the space before it stays. With 300 the name part is
    // first cut to 259 and then the base to 251, which removes both ids. A limit of 14 leaves 10
    // bytes of base.
    const Case cases[] = {
        {247, "B", 255, n247 + " A B.pat"},  // 255 bytes: fits exactly
        {248, "B", 255, n247 + "N A .pat"},  // one byte over: one byte cut
        {300, "B", 255, std::string(251, 'N') + ".pat"},
        {300, "B", 4096, std::string(259, 'N') + " A B.pat"},  // only the parts' own limit
        {10, std::string(300, 'i'), 4096,
         std::string(10, 'N') + " A " + std::string(259, 'i') + ".pat"},
        {20, "B", 14, "NNNNNNNNNN.pat"},
    };
    for (const Case& c : cases) {
        PatientSample sample;
        sample.name = std::string(c.name_length, 'N');
        sample.id1 = "A";
        sample.id2 = c.id2;
        dsstring out;
        build_patient_record_file_name(*make(sample), out, c.longest);
        EXPECT_EQ(std::string(out.c_str()), c.expected) << c.name_length << " in " << c.longest;
    }
    // No limit is passed here, so this pins the default at 255 bytes in total.
    PatientSample usual;
    usual.name = std::string(300, 'N');
    dsstring out;
    build_patient_record_file_name(*make(usual), out);
    EXPECT_EQ(out.length(), 255);
}

TEST(PatientRecordFile, WriteThenReadGivesTheImageByteForByte) {
    TempDir dir;
    PatientSample sample;
    sample.notes = {{5, "note five"}};
    auto rec = make(sample);
    dsstring name;
    build_patient_record_file_name(*rec, name);
    std::string path = dir.file(name.c_str());
    write_patient_record_file(*rec, path.c_str());
    EXPECT_EQ(read_file(path), image_bytes(*rec));
    // The file ends with the data the shape uses; the unused rest of the 15142-byte block is not
    // written.
    EXPECT_EQ(read_file(path).size(), 38u + rec->data_size());

    auto back = std::make_unique<Arecord>();
    read_patient_record_file(path.c_str(), *back);
    EXPECT_EQ(image_bytes(*back), image_bytes(*rec));
    EXPECT_STREQ(patient_name(*back), "DOE JOHN");
    EXPECT_STREQ(note_text(*back, 5), "note five");

    // Saving the same patient again overwrites the file; nothing else is left behind.
    sample.age = "43";
    auto again = make(sample);
    write_patient_record_file(*again, path.c_str());
    EXPECT_EQ(read_file(path), image_bytes(*again));
    // Counting the directory's entries would reveal a temporary or second file left by either
    // save.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(PatientRecordFile, WriteFailuresNameTheFile) {
    TempDir dir;
    auto rec = make(PatientSample{});
    // The parent directory does not exist, so opening fails and the system's error text is added
    // to the message.
    std::string path = dir.file("missing/DOE JOHN ID1 ID2.pat");
    EXPECT_EQ(exception_message([&] { write_patient_record_file(*rec, path.c_str()); }),
              "Failure writing file: " + path + " (No such file or directory)");

    // Moving the string location table by 2 leaves a gap after the bit words. The image is checked
    // before the file is created, which is why no file may exist afterwards.
    rec->m_str_locs_offset.set(rec->m_str_locs_offset.get() + 2);  // a broken header
    std::string good = dir.file("x.pat");
    EXPECT_EQ(exception_message([&] { write_patient_record_file(*rec, good.c_str()); }),
              "Failure writing file: " + good +
                  " (not a valid record: partition offsets are not chained)");
    EXPECT_FALSE(std::filesystem::exists(good));
}

TEST(PatientRecordFile, InvalidFilesAreRefusedAndTheRecordIsLeftAlone) {
    TempDir dir;
    auto rec = make(PatientSample{});
    const std::string image = image_bytes(*rec);
    std::string broken = image;
    // Byte 29 is the low byte of the big-endian string location offset at bytes 28 and 29, so
    // adding 2 makes the same break in the chain as a shifted table.
    broken[29] = static_cast<char>(broken[29] + 2);  // string location table moved
    PatientSample low_bit;
    // These starts lie just under the lowest ones accepted: bit 141, and string 136 because string
    // 135 holds the medical record number in this layout.
    low_bit.first_bit = 140;
    PatientSample zero_string;
    zero_string.first_string = 0;
    PatientSample low_string;
    low_string.first_string = 135;
    // Field areas that begin past the record's bits or strings, in either layout.
    const std::uint16_t bits = rec->num_bits();
    const std::uint16_t strings = rec->num_strs();
    PatientSample far_bit;
    // One more than the count is the first refused value. A start equal to the count is accepted,
    // because it describes a field area with nothing in it. Both counts come from the first
    // record, so these samples rely on make giving every sample the same shape.
    far_bit.first_bit = static_cast<std::uint16_t>(bits + 1);
    PatientSample far_string;
    far_string.first_string = static_cast<std::uint16_t>(strings + 1);
    PatientSample at_end;  // an empty field area is still inside
    at_end.first_bit = bits;
    at_end.first_string = strings;
    struct Case {
        const char* file;
        std::string content;
        std::string message;  // after the path
    };
    // The size cases meet different checks: 20 bytes cannot hold the 38-byte header, one byte less
    // or more than the image disagrees with the total size in the header, and the zero padding in
    // huge.pat brings it to 15143, one byte above the largest record.
    const Case cases[] = {
        {"empty.pat", "", "Failure reading file: "},
        {"header.pat", image.substr(0, 20), " (shorter than a record header)"},
        {"truncated.pat", image.substr(0, image.size() - 1),
         " (shorter than the size its header gives)"},
        {"trailing.pat", image + "x", " (longer than the size its header gives)"},
        {"huge.pat", image + std::string(15142 - image.size() + 1, '\0'),
         " (longer than 15142 bytes)"},
        {"broken.pat", broken, " (partition offsets are not chained)"},
        {"low_bit.pat", image_bytes(*make(low_bit)), " (first field bit 140 is below 141)"},
        {"zero_string.pat", image_bytes(*make(zero_string)),
         " (first field string 0 is below 136)"},
        {"low_string.pat", image_bytes(*make(low_string)),
         " (first field string 135 is below 136)"},
        {"far_bit.pat", image_bytes(*make(far_bit)),
         " (first field bit " + std::to_string(bits + 1) + " is past the record's " +
             std::to_string(bits) + " bits)"},
        {"far_string.pat", image_bytes(*make(far_string)),
         " (first field string " + std::to_string(strings + 1) + " is past the record's " +
             std::to_string(strings) + " strings)"},
    };
    PatientSample other;
    // The target holds a name found in none of the files, so even a partly copied header or data
    // area would change its image.
    other.name = "SENTINEL";
    auto target = make(other);
    const std::string before = image_bytes(*target);
    for (const Case& c : cases) {
        std::string path = dir.file(c.file);
        write_file(path, c.content);
        // An empty file is reported as a read failure with the path last; the other cases put the
        // reason after the path.
        std::string expected = c.content.empty()
                                   ? c.message + path
                                   : "Not a valid patient record file: " + path + c.message;
        EXPECT_EQ(exception_message([&] { read_patient_record_file(path.c_str(), *target); }),
                  expected);
        EXPECT_EQ(image_bytes(*target), before) << c.file;
    }
    std::string inside = dir.file("at_end.pat");
    // This read succeeds and replaces the sentinel record, so it has to come after the loop that
    // compares against it.
    write_file(inside, image_bytes(*make(at_end)));
    read_patient_record_file(inside.c_str(), *target);
    EXPECT_EQ(first_field_bit(*target), bits);

    std::string exact = dir.file("exact.pat");
    // Padded to exactly 15142 bytes, the file passes the limit on the largest size and is refused
    // for disagreeing with its header instead.
    write_file(exact, image + std::string(15142 - image.size(), '\0'));
    EXPECT_EQ(
        exception_message([&] { read_patient_record_file(exact.c_str(), *target); }),
        "Not a valid patient record file: " + exact + " (longer than the size its header gives)");
}

TEST(PatientRecordFile, OpenAndReadFailuresUseTheirMessages) {
    TempDir dir;
    Arecord rec;
    std::string missing = dir.file("gone.pat");
    EXPECT_EQ(exception_message([&] { read_patient_record_file(missing.c_str(), rec); }),
              "Failure opening file: " + missing);
    // On Linux a directory can be opened for reading but its content cannot be read as a file, so
    // this gets past the open and reaches the read failure.
    std::string folder = dir.path().string();
    EXPECT_EQ(exception_message([&] { read_patient_record_file(folder.c_str(), rec); }),
              "Failure reading file: " + folder);
}

TEST(PatientRecordFile, AWholeImageOfTheLargestSizeIsRead) {
    TempDir dir;
    auto rec = std::make_unique<Arecord>();
    // Ten int16s take 20 bytes, 160 bits another 20 and 150 strings 900 bytes of tables; the
    // string store takes the other 14164, filling the data area exactly. The version stays 0 after
    // partition, and its fixed starts, bit 141 and string 135, lie within these counts, so the
    // file is accepted.
    rec->partition(10, 160, 150, 15104 - 20 - 20 - 900, 0);
    ASSERT_EQ(rec->total_size(), 15142u);
    rec->set_string(0, "BIG");
    std::string path = dir.file("big.pat");
    write_patient_record_file(*rec, path.c_str());
    auto back = std::make_unique<Arecord>();
    read_patient_record_file(path.c_str(), *back);
    EXPECT_STREQ(patient_name(*back), "BIG");
    EXPECT_EQ(back->total_size(), 15142u);
}

}  // namespace
}  // namespace talvo
