// Collisions of a batch as a user spells the paths: relative to the working folder, through ".",
// "..", a symbolic link to a folder or to a file. Every spelling of one file is one file.
#include <bcgfilter/host/batch_plan.h>
#include <bcgfilter/host/vips_image.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bcg {
namespace {

namespace fs = std::filesystem;

// A fresh folder with a/x.png, a/y.png, b/x.png, the link to-a -> a, and c/y.png -> ../a/y.png;
// the test runs inside it and goes back to where it was at the end.
class BatchPlanTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("bcg-batch-plan-" + std::to_string(getpid()));
        fs::remove_all(root_);
        for (const char* folder : {"a", "b", "c"})
            fs::create_directories(root_ / folder);
        for (const char* file : {"a/x.png", "a/y.png", "b/x.png"})
            std::ofstream(root_ / file) << "image";
        fs::create_directory_symlink("a", root_ / "to-a");
        fs::create_symlink("../a/y.png", root_ / "c/y.png");
        previous_ = fs::current_path();
        fs::current_path(root_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }

    fs::path root_, previous_;
};

// The message of the refused plan, "" when the plan is made.
std::string Refusal(const std::string& folder, const std::string& outputDir,
                    std::vector<std::string> inputs, bool inPlace = false) {
    const fs::path back = fs::current_path();
    fs::current_path(folder);
    Options options;
    options.outputDir = outputDir;
    options.inputs = std::move(inputs);
    options.inPlace = inPlace;
    std::string message;
    try {
        PlanBatch(options);
    } catch (const UsageError& e) {
        message = e.what();
    }
    fs::current_path(back);
    return message;
}

TEST_F(BatchPlanTest, EverySpellingOfAFileIsThatFile) {
    const std::string absolute_bx = (root_ / "b/x.png").string();
    const struct {
        const char* folder;  // the working folder, inside the test's folder
        std::string outputDir;
        std::vector<std::string> inputs;
        std::string message;
    } cases[] = {
        {".",
         "out",
         {"a/x.png", "b/x.png"},
         "a/x.png and b/x.png would both be written to out/x.png (give the folder above them with "
         "-r to keep its tree under out)"},
        {".",
         "out",
         {"a/x.png", absolute_bx},
         "a/x.png and " + absolute_bx +
             " would both be written to out/x.png (give the folder above them with -r to keep its "
             "tree under out)"},
        {".",
         "out",
         {"a/x.png", "./a/../a/x.png"},
         "a/x.png and ./a/../a/x.png would both be written to out/x.png"},
        {"a",
         ".",
         {"x.png"},
         "./x.png would replace its input x.png (give --in-place to allow it)"},
        {"a",
         "../a",
         {"y.png"},
         "../a/y.png would replace its input y.png (give --in-place to allow it)"},
        {"b", "../a", {"x.png", "../a/x.png"}, "../a/x.png would replace the input ../a/x.png"},
        {".",
         "to-a",
         {"a/x.png"},
         "to-a/x.png would replace its input a/x.png (give --in-place to allow it)"},
        {".",
         "c",
         {"a/y.png"},
         "c/y.png would replace its input a/y.png (give --in-place to allow it)"},
        {".",
         "a",
         {"c/y.png"},
         "a/y.png would replace its input c/y.png (give --in-place to allow it)"},
        {".",
         "out",
         {"a/x.png", "a/y.png", "c/y.png"},
         "a/y.png and c/y.png would both be written to out/y.png (give the folder above them with "
         "-r to keep its tree under out)"},
        {".", "out", {"to-a/x.png", "b/../a/y.png"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Refusal(c.folder, c.outputDir, c.inputs), c.message)
            << "in " << c.folder << ": -o " << c.outputDir << " " << c.inputs[0];
    }
}

// A photographer's tree: months with the same file names, a folder of raw files, a file that is
// no image, hidden files, a link back up (a loop), a link to a file outside the tree, a second
// name of a file and a second name of a folder.
TEST_F(BatchPlanTest, ATreeKeepsItsFoldersUnderTheOutputFolder) {
    const ImageLibrary library("batch_plan_test");
    for (const char* file : {"photos/2023-01/IMG_0001.jpg", "photos/2023-01/IMG_0002.jpg",
                             "photos/2023-01/notes.txt", "photos/2023-01/.IMG_0003.bcg-12.jpg",
                             "photos/2023-02/IMG_0001.jpg", "photos/2023-02/IMG_0002.JPG",
                             "photos/2023-02/raw/IMG_0001.tif", "photos/2023-03/IMG_0001.png",
                             "photos/2023-03/a.webp", "photos/.cache/x.jpg", "outside/ext.jpg"}) {
        fs::create_directories((root_ / file).parent_path());
        std::ofstream(root_ / file) << "image";
    }
    fs::create_directory_symlink("..", root_ / "photos/2023-03/loop");
    fs::create_symlink("../../outside/ext.jpg", root_ / "photos/2023-03/ext.jpg");
    fs::create_symlink("IMG_0001.png", root_ / "photos/2023-03/twin.png");
    fs::create_directory_symlink("2023-01", root_ / "photos/all");
    Options options;
    options.outputDir = "out";
    options.inputs = {"photos"};
    options.recursive = true;
    const BatchPlan plan = PlanBatch(options);
    std::vector<std::string> outputs;
    for (const Job& job : plan.jobs)
        outputs.push_back(job.input + " -> " + job.output);
    EXPECT_EQ(outputs, (std::vector<std::string>{
                           "photos/2023-01/IMG_0001.jpg -> out/2023-01/IMG_0001.jpg",
                           "photos/2023-01/IMG_0002.jpg -> out/2023-01/IMG_0002.jpg",
                           "photos/2023-02/IMG_0001.jpg -> out/2023-02/IMG_0001.jpg",
                           "photos/2023-02/IMG_0002.JPG -> out/2023-02/IMG_0002.JPG",
                           "photos/2023-02/raw/IMG_0001.tif -> out/2023-02/raw/IMG_0001.tif",
                           "photos/2023-03/IMG_0001.png -> out/2023-03/IMG_0001.png",
                           "photos/2023-03/a.webp -> out/2023-03/a.webp",
                       }));
    const std::string outside = fs::canonical(root_ / "outside/ext.jpg").string();
    EXPECT_EQ(plan.notes,
              (std::vector<std::string>{
                  "photos/2023-03/ext.jpg: a link to " + outside +
                      ", outside photos; left out (give it as an input of its own to adjust it)",
                  "photos/2023-03/twin.png: the same file as photos/2023-03/IMG_0001.png; "
                  "adjusted once",
                  "photos/2023-03/loop: a link back to photos (a loop); not followed",
                  "photos/all: the same folder as photos/2023-01, searched once",
              }));
    // Results written inside the tree are not taken for images of it on the next run.
    fs::create_directories(root_ / "photos/adjusted/2023-01");
    std::ofstream(root_ / "photos/adjusted/2023-01/IMG_0001.jpg") << "image";
    options.outputDir = "photos/adjusted";
    const BatchPlan inside = PlanBatch(options);
    EXPECT_EQ(inside.jobs.size(), outputs.size());
    EXPECT_EQ(std::ranges::count(inside.notes, "photos/adjusted: the output folder; left out"), 1);
    // In place, each output is its input; flattened, the months' names collide.
    options.outputDir.clear();
    options.inPlace = true;
    for (const Job& job : PlanBatch(options).jobs)
        EXPECT_EQ(job.input, job.output);
    EXPECT_EQ(Refusal(".", "out", {"photos/2023-01/IMG_0001.jpg", "photos/2023-02/IMG_0001.jpg"}),
              "photos/2023-01/IMG_0001.jpg and photos/2023-02/IMG_0001.jpg would both be written "
              "to out/IMG_0001.jpg (give the folder above them with -r to keep its tree under "
              "out)");
}

}  // namespace
}  // namespace bcg
