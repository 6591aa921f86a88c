#include "frontend/desktop_open.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/temp_dir.h"

namespace orv {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(DesktopOpener, PassesTheTargetAsOneArgumentWithoutAShell) {
    TempDir dir;
    const std::string script = dir.file("opener");
    const std::string record = dir.file("args.txt");
    // Prints the argument count, then each argument, with a bar after each, so a target split or
    // expanded by a shell would change the record.
    write_file(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record + "'\n");
    chmod(script.c_str(), 0755);
    DesktopOpener opener(script);
    ASSERT_TRUE(opener.open("/docs/my file;$(rm -rf x)*.html"));
    // The record can be read only after the script has finished; afterwards no child is left for
    // reap to collect.
    opener.wait_all();
    EXPECT_EQ(read_file(record), "1|/docs/my file;$(rm -rf x)*.html|");
    EXPECT_EQ(opener.reap(), 0u);
}

TEST(DesktopOpener, AnOpenerThatFailsIsReportedWithItsTarget) {
    TempDir dir;
    const std::string script = dir.file("opener");
    // Fails for the address it cannot open, as xdg-open does without a browser.
    write_file(script, "#!/bin/sh\ncase \"$1\" in *good*) exit 0;; *) exit 3;; esac\n");
    chmod(script.c_str(), 0755);
    DesktopOpener opener(script);
    ASSERT_TRUE(opener.open("https://good.example.org/"));
    ASSERT_TRUE(opener.open("https://bad.example.org/"));
    opener.wait_all();
    const std::vector<DesktopOpener::Failure> failures = opener.take_failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].target, "https://bad.example.org/");
    EXPECT_EQ(failures[0].status, 3);
    EXPECT_TRUE(opener.take_failures().empty());
}

TEST(DesktopOpener, AMissingOpenerIsReportedAsFalse) {
    DesktopOpener opener("orvane-no-such-opener-program");
    EXPECT_FALSE(opener.open("orvx.html"));
}

TEST(HelpDocuments, BothDocumentsAreFoundInTheSourceTree) {
    for (const char* name : {"orvx.html", "orvane.txt"}) {
        const std::string path = find_document(name);
        EXPECT_EQ(path.front(), '/') << path;
        EXPECT_FALSE(read_file(path).empty()) << path;
    }
    // A name that is not found comes back unchanged.
    EXPECT_EQ(find_document("orvane-no-such-document.txt"), "orvane-no-such-document.txt");
}

TEST(HelpDocuments, MailItemOpensAMailtoAddress) {
    EXPECT_EQ(mail_address_of("me@example.org"), "mailto:me@example.org");
    // The prefix is not added twice.
    EXPECT_EQ(mail_address_of("mailto:me@example.org"), "mailto:me@example.org");
}

}  // namespace
}  // namespace orv
