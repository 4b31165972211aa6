// The compiled-template list, the current template and the yield hook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/test_support.h"
#include "support/trace.h"
#include "templates/template_registry.h"
#include "templates/template_text.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using testing_support::field;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::template_of_fields;
using testing_support::write_file;

// Drives the process-wide template registry with real files. The fixture writes a voskari.ini that
// names a small template in a temporary directory, and the first request for the current template
// compiles it from there. Compiled templates then stay in the registry, so the tests compare
// pointers and list counts to tell reuse from a second compile. The checks count on a registry
// that is empty when a test begins. The counter is at namespace scope because the yield hook is a
// plain function without a context argument.
int g_yields = 0;
void count_yield() {
    ++g_yields;
}

class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        // The path comes first because the ini text embeds it.
        current_ = dir_.file("current.txt");
        write_file(current_, template_of_fields(field("FIELD TYPE = checkbox\n")));
        write_file(dir_.file("voskari.ini"), "[VOSKARI]\nCurrentAppDefFile=" + current_ + "\n");
        ::setenv("TALVO_INSTALL_DIR", (dir_.path().string() + "/").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("TALVO_INSTALL_DIR"); }
    TempDir dir_;
    std::string current_;
};

TEST_F(Registry, CurrentTemplateCompiledOnce) {
    EXPECT_FALSE(current_template_loaded());
    const Anappdefinition* first = get_current_template();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(current_template_loaded());
    EXPECT_STREQ(first->fileName.c_str(), current_.c_str());
    EXPECT_STREQ(template_registry().currentTemplatePath.c_str(), current_.c_str());
    // A later change of the file takes effect in a new process only.
    write_file(current_, "garbage");
    EXPECT_EQ(get_current_template(), first);
    EXPECT_EQ(template_registry().compiledTemplates.count(), 1);
    // The lookup is by exact time stamp: 931234567 is the VKTIMESTAMP that the prelude writes, and
    // one second more finds nothing.
    EXPECT_EQ(find_compiled_template(931234567), first);
    EXPECT_EQ(find_compiled_template(931234568), nullptr);
}

TEST_F(Registry, FailedCompileIsNotKept) {
    write_file(current_, template_of_fields(field("FIELD TYPE = nonsense\n")));
    EXPECT_EQ(assertion_message([] { get_current_template(); }), "invalid field type");
    EXPECT_EQ(template_registry().compiledTemplates.count(), 0);
    // A failed build leaves neither a list entry nor a current pointer, which is what lets the
    // next request start afresh.
    EXPECT_EQ(template_registry().currentTemplate, nullptr);
    EXPECT_FALSE(current_template_loaded());
    // Mended, the next request compiles it again.
    write_file(current_, template_of_fields(field("FIELD TYPE = checkbox\n")));
    EXPECT_NE(get_current_template(), nullptr);
    EXPECT_EQ(template_registry().compiledTemplates.count(), 1);
}

TEST_F(Registry, FindTracesEveryTemplateAndTakesTheFirstMatch) {
    trace_start(dir_.file("trace.txt").c_str());
    const Anappdefinition* current = get_current_template();
    const Anappdefinition* again = compile_and_register_template(current_.c_str());
    // Registering does not look for an earlier entry: the same path compiled twice gives two
    // objects with one stamp, and the older one answers the lookup.
    EXPECT_NE(again, current);
    EXPECT_EQ(find_compiled_template(931234567), current);
    std::string trace = read_file(dir_.file("trace.txt"));
    EXPECT_NE(trace.find("Building Anappdefinition databases\n"), std::string::npos);
    EXPECT_NE(trace.find("Checking appdef: filename " + current_ +
                         ", timet: 931234567\n"
                         "Found a match\n"),
              std::string::npos);
    EXPECT_EQ(testing_support::exception_message(
                  [&] { compile_and_register_template(dir_.file("missing.txt").c_str()); }),
              "Failure opening template file");
    // Still the two from above, as the missing file added no entry.
    EXPECT_EQ(template_registry().compiledTemplates.count(), 2);
}

TEST_F(Registry, YieldHookRunsAtEachBlock) {
    template_yield();  // no hook: nothing happens
    g_yields = 0;
    set_template_yield(count_yield);
    get_current_template();
    // One category, one chief complaint, one section, one subsection, one field.
    EXPECT_EQ(g_yields, 5);
    // The reset also drops the hook, so the yield after it leaves the count at 5.
    reset_template_registry();
    template_yield();
    EXPECT_EQ(g_yields, 5);
}

}  // namespace
}  // namespace talvo
