// The file rule: what a target may be replaced by, the partial file each writer gets for itself, and
// the commit that puts it in place. Every case looks at the whole folder afterwards: nothing but the
// target may have changed.
#include "platform/core/FileCommit.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

using namespace zorva;
namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// Every entry of a folder with its kind and content (a link: where it points).
std::map<std::string, std::string> Listing(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::directory_iterator(folder)) {
        const auto name = e.path().filename().string();
        if (e.is_symlink())
            entries[name] = "link to " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            entries[name] = "file " + Read(e.path());
        else
            entries[name] = "other";
    }
    return entries;
}

const char* const kOldPdf = "%PDF-1.4 last month's report";

// What stands at the target first, and what writing a PDF there must come to.
struct TargetCase {
    const char* name;
    std::function<void(const fs::path& target)> prepare;
    bool force;
    const char* refusal; // part of the message; nullptr when the PDF goes in place
    bool overridable;
};

TEST(FileCommit, APdfReplacesNothingButAPdfFileAndARefusalLeavesTheFolderAsItWas)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const auto text = [](const fs::path& t) { Write(t, "my notes\n"); };
    const TargetCase cases[] = {
        {"nothing there", [](const fs::path&) {}, false, nullptr, false},
        {"an old PDF", [](const fs::path& t) { Write(t, kOldPdf); }, false, nullptr, false},
        {"a text file", text, false, "is not a PDF file; it is left as it is", true},
        {"an empty file", [](const fs::path& t) { Write(t, ""); }, false, "is not a PDF file", true},
        {"a read-only PDF",
         [](const fs::path& t) {
             Write(t, kOldPdf);
             fs::permissions(t, fs::perms::owner_read);
         },
         false, "is read-only", true},
        {"a text file with force", text, true, nullptr, false},
        {"a folder", [](const fs::path& t) { fs::create_directory(t); }, true, "is a folder", false},
        {"a FIFO", [](const fs::path& t) { ::mkfifo(t.c_str(), 0644); }, true, "is not a regular file",
         false},
        {"a link to a PDF",
         [](const fs::path& t) {
             Write(t.parent_path() / "real.pdf", kOldPdf);
             fs::create_symlink("real.pdf", t);
         },
         true, "is a symbolic link", false},
        {"a dangling link", [](const fs::path& t) { fs::create_symlink("nowhere.pdf", t); }, false,
         "is a symbolic link", false},
        {"the database being read",
         [](const fs::path& t) {
             Write(t, "%PDF- not really a database");
             ProtectFromReplacement(t.string());
         },
         true, "is the database being read", false},
        {"a hard link to the database being read",
         [](const fs::path& t) {
             Write(t.parent_path() / "read.db", "%PDF- a database by another name");
             ProtectFromReplacement((t.parent_path() / "read.db").string());
             fs::create_hard_link(t.parent_path() / "read.db", t);
         },
         true, "is the database being read", false},
    };
    int n = 0;
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = root / std::to_string(++n);
        fs::create_directory(folder);
        const fs::path target = folder / "r.pdf";
        c.prepare(target);
        const auto before = Listing(folder);
        if (c.refusal) {
            try {
                FileCommit file(target.string(), kPdfFileRule, c.force);
                ADD_FAILURE() << "not refused";
            } catch (const EFileRefused& e) {
                EXPECT_NE(e.Message().find("'" + target.string() + "' " + c.refusal), std::string::npos)
                    << e.Message();
                EXPECT_EQ(e.Overridable(), c.overridable);
            }
            EXPECT_EQ(Listing(folder), before);
            continue;
        }
        FileCommit file(target.string(), kPdfFileRule, c.force);
        file.Write("%PDF-1.7 new", 12);
        file.Commit();
        auto expected = before;
        expected["r.pdf"] = "file %PDF-1.7 new";
        EXPECT_EQ(Listing(folder), expected);
    }
}

// Found by the reliability probe of 17/12/2026: the partial was OUT.partial, so a run deleted the
// user's own file of that name, wrote through a link placed there, and two runs removed each other's.
TEST(FileCommit, EachWriterHasAPartialOfItsOwnAndRemovesOnlyThat)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path target = root / "r.pdf";
    Write(root / "r.pdf.partial", "mine");
    Write(root / "victim.txt", "keep me");
    fs::create_symlink("victim.txt", root / ".r.pdf.partial");
    const auto before = Listing(root);
    {
        FileCommit first(target.string(), kPdfFileRule);
        FileCommit second(target.string(), kPdfFileRule);
        EXPECT_NE(first.PartialPath(), second.PartialPath());
        EXPECT_EQ(fs::path(first.PartialPath()).parent_path(), root);
        EXPECT_EQ(fs::path(first.PartialPath()).filename().string()[0], '.'); // hidden
        first.Write("%PDF-1 first", 12);
        second.Write("%PDF-1 second", 13);
        const std::string secondPartial = second.PartialPath();
        second.Abandon();
        EXPECT_FALSE(fs::exists(secondPartial));
        EXPECT_TRUE(fs::exists(first.PartialPath()));
        first.Commit();
    }
    auto expected = before;
    expected["r.pdf"] = "file %PDF-1 first";
    EXPECT_EQ(Listing(root), expected);
    {
        // Dropped before its commit (an exception on the way): its partial goes, the PDF stays.
        FileCommit dropped(target.string(), kPdfFileRule);
        dropped.Write("%PDF-1 half", 11);
    }
    EXPECT_EQ(Listing(root), expected);
}

TEST(FileCommit, ANameAsLongAsTheSystemAllowsIsWrittenAndKeepsTheOldPermissions)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const std::string longest(NAME_MAX - 4, 'n');
    const fs::path target = root / (longest + ".pdf");
    Write(target, kOldPdf);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    FileCommit file(target.string(), kPdfFileRule);
    file.Write("%PDF-2", 6);
    file.Commit();
    EXPECT_EQ(Read(target), "%PDF-2");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

// A writer that fills the partial by name (a database engine) gets it closed, and the commit flushes
// it by name; a target that became something else meanwhile is kept and the partial goes.
TEST(FileCommit, AWriterByNameCommitsAndATargetChangedMeanwhileIsKept)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path target = root / "r.pdf";
    {
        FileCommit file(target.string(), kPdfFileRule);
        file.CloseForOthers();
        Write(file.PartialPath(), "%PDF-by name");
        file.Commit();
    }
    EXPECT_EQ(Read(target), "%PDF-by name");

    FileCommit file(target.string(), kPdfFileRule);
    file.Write("%PDF-late", 9);
    fs::remove(target);
    fs::create_directory(target);
    EXPECT_THROW(file.Commit(), EFileRefused);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);

    EXPECT_THROW(FileCommit((root / "none" / "r.pdf").string(), kPdfFileRule), Exception);
    Write(root / "kept", "x");
    EXPECT_THROW(FileCommit((root / "kept").string(), kNeverReplace, false), EFileRefused);
}

} // namespace
