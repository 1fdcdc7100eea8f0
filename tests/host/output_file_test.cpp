// Temporary files as several runs into one folder meet them: each run's own, written through its
// descriptor whatever happens to the name, renamed only by its run, and removed by another run
// only once the process that wrote it has ended.
#include <bcgfilter/host/output_file.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace bcg {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class OutputFileTest : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/bcg-output-file-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The hidden files of the folder: temporaries.
    std::vector<fs::path> Hidden() const {
        std::vector<fs::path> hidden;
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().starts_with('.')) hidden.push_back(entry.path());
        return hidden;
    }
    // A temporary's name as a run of process pid, started at start, on this machine gives it.
    fs::path Temporary(const std::string& of, pid_t pid, const std::string& start) const {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        return dir_ / ("." + of + ".bcg-" + std::to_string(pid) + "-" + start + "-0123abcd." +
                       host + ".part");
    }

    fs::path dir_;
};

TEST_F(OutputFileTest, AFileAppearsWhenCommittedAndItsTemporaryIsRecognised) {
    const std::string path = (dir_ / "out.png").string();
    {
        PendingFile file(path, Existing::refuse);
        WriteBytes(file, "picture");
        ASSERT_EQ(Hidden().size(), 1u);
        EXPECT_TRUE(IsTemporaryName(Hidden()[0].filename().string()));
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(file.Commit().empty());
    }
    EXPECT_EQ(Slurp(path), "picture");
    EXPECT_TRUE(Hidden().empty());
    {
        PendingFile dropped((dir_ / "dropped.png").string(), Existing::refuse);
        WriteBytes(dropped, "half");
    }
    EXPECT_TRUE(Hidden().empty()) << "an uncommitted file leaves nothing";
    EXPECT_FALSE(fs::exists(dir_ / "dropped.png"));
    for (const char* name : {"out.png", ".out.png", ".out.png.bcg-12-34-0123abcd.host",
                             ".out.png.bcg-x-34-0123abcd.host.part", "out.bcg-123.png"})
        EXPECT_FALSE(IsTemporaryName(name)) << name;
    EXPECT_TRUE(IsTemporaryName(".out.bcg-123456.png")) << "as earlier versions named them";
}

TEST_F(OutputFileTest, AnExistingFileIsReplacedOnlyWhenAsked) {
    const std::string path = (dir_ / "out.png").string();
    std::ofstream(path) << "the user's";
    EXPECT_THROW(PendingFile(path, Existing::refuse), OutputExists);
    {
        PendingFile late((dir_ / "late.png").string(), Existing::refuse);
        WriteBytes(late, "mine");
        std::ofstream(dir_ / "late.png") << "appeared meanwhile";
        EXPECT_THROW(late.Commit(), OutputExists);
    }
    EXPECT_EQ(Slurp(dir_ / "late.png"), "appeared meanwhile");
    {
        PendingFile same(path, Existing::keepIfSame);
        WriteBytes(same, "the user's");
        EXPECT_TRUE(same.Commit().empty());
        PendingFile other(path, Existing::keepIfSame);
        WriteBytes(other, "different");
        EXPECT_THROW(other.Commit(), OutputExists);
    }
    EXPECT_EQ(Slurp(path), "the user's");
    fs::permissions(path, fs::perms(0604));
    PendingFile replacing(path, Existing::replace);
    WriteBytes(replacing, "new");
    replacing.Commit();
    EXPECT_EQ(Slurp(path), "new");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0604));
    EXPECT_TRUE(Hidden().empty());
}

// Another program that swaps the temporary file for a link of its own as bcg writes: the bytes
// went through bcg's descriptor, the swapped name is not put in place, and the run fails.
TEST_F(OutputFileTest, ASwappedTemporaryIsNeitherRenamedNorRemoved) {
    const std::string path = (dir_ / "out.png").string();
    std::ofstream(dir_ / "elsewhere") << "another user's";
    PendingFile file(path, Existing::refuse);
    WriteBytes(file, "picture");
    const fs::path temporary = Hidden().at(0);
    fs::remove(temporary);
    fs::create_symlink(dir_ / "elsewhere", temporary);
    EXPECT_THROW(file.Commit(), HostError);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Slurp(dir_ / "elsewhere"), "another user's");
    EXPECT_TRUE(fs::is_symlink(temporary)) << "not ours to remove";
}

TEST_F(OutputFileTest, OnlyTemporariesOfEndedProcessesAreRemoved) {
    std::ifstream stat("/proc/self/stat");
    std::string text;
    std::getline(stat, text);
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field;  // field 22: the start time
    const fs::path live = Temporary("a.png", getpid(), field);
    const fs::path reused = Temporary("b.png", getpid(), field + "1");  // another start: ended
    const fs::path ended = Temporary("c.png", 999999999, "5");  // beyond the largest process id
    const fs::path foreign = dir_ / (".d.png.bcg-999999999-5-0123abcd.other-machine.part");
    for (const fs::path& file : {live, reused, ended, foreign})
        std::ofstream(file) << "part";
    std::ofstream(dir_ / "photo.jpg") << "image";
    EXPECT_EQ(RemoveAbandonedTemporaries(dir_.string()), 2);
    EXPECT_TRUE(fs::exists(live));
    EXPECT_FALSE(fs::exists(reused));
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::exists(foreign)) << "a process elsewhere cannot be judged from here";
    EXPECT_TRUE(fs::exists(dir_ / "photo.jpg"));
}

}  // namespace
}  // namespace bcg
