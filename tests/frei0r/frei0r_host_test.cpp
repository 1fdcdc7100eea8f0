// The frei0r filters as a frei0r host meets them: loaded with dlopen, asked for their
// parameters, and run on frames of any size, from many instances on many threads at once (what
// frei0r lets a host do), against the filter's formulas; and a filter whose plug-in is missing.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <frei0r.h>
}

#include "support/reference_tone.h"

namespace {

using FilterSpace::test::Params;
using FilterSpace::test::ReferenceByte;

// The entry points of one frei0r module.
struct Frei0rModule {
    explicit Frei0rModule(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Frei0rModule() {
        if (handle) dlclose(handle);
    }
    void* handle;

    template <typename F>
    F* Resolve(const char* name) const {
        return reinterpret_cast<F*>(dlsym(handle, name));
    }
    decltype(&f0r_init) init = Resolve<int()>("f0r_init");
    decltype(&f0r_deinit) deinit = Resolve<void()>("f0r_deinit");
    decltype(&f0r_get_plugin_info) plugin_info =
        Resolve<void(f0r_plugin_info_t*)>("f0r_get_plugin_info");
    decltype(&f0r_get_param_info) param_info =
        Resolve<void(f0r_param_info_t*, int)>("f0r_get_param_info");
    decltype(&f0r_construct) construct =
        Resolve<f0r_instance_t(unsigned, unsigned)>("f0r_construct");
    decltype(&f0r_destruct) destruct = Resolve<void(f0r_instance_t)>("f0r_destruct");
    decltype(&f0r_set_param_value) set_value =
        Resolve<void(f0r_instance_t, f0r_param_t, int)>("f0r_set_param_value");
    decltype(&f0r_get_param_value) get_value =
        Resolve<void(f0r_instance_t, f0r_param_t, int)>("f0r_get_param_value");
    decltype(&f0r_update) update =
        Resolve<void(f0r_instance_t, double, const uint32_t*, uint32_t*)>("f0r_update");
};

// Standard error of this process while it lives, read back by Text().
class CapturedStderr {
public:
    CapturedStderr() : saved_(dup(2)) {
        std::fflush(stderr);
        std::FILE* file = std::tmpfile();
        file_ = file;
        dup2(fileno(file), 2);
    }
    ~CapturedStderr() {
        Restore();
        std::fclose(file_);
    }
    std::string Text() {
        Restore();
        std::rewind(file_);
        std::string text;
        for (int c; (c = std::fgetc(file_)) != EOF;)
            text.push_back(static_cast<char>(c));
        return text;
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    int saved_;
    std::FILE* file_;
};

// frei0r values for the tone filter: three numbers and nine switches, each adjustment's red,
// green and blue.
struct ToneValues {
    double brightness = 0.5, contrast = 0.5, gamma = 0.5;
    std::array<bool, 9> on{true, true, true, true, true, true, true, true, true};

    void SetOn(Frei0rModule& m, f0r_instance_t instance) const {
        double numbers[] = {brightness, contrast, gamma};
        for (int i = 0; i < 3; ++i)
            m.set_value(instance, &numbers[i], i);
        for (int i = 0; i < 9; ++i) {
            double v = on[i] ? 1.0 : 0.0;
            m.set_value(instance, &v, 3 + i);
        }
    }
    // The same as the plug-in's parameters for pixels whose byte 0 is red: the switch of frame
    // byte k is the selector bit of position k.
    Params AsParams() const {
        Params p{static_cast<int32_t>(std::floor(510 * brightness + 0.5)) - 255,
                 static_cast<int32_t>(std::floor(254 * contrast + 0.5)) - 127,
                 static_cast<int32_t>(std::floor(200 * gamma + 0.5)) - 100, 0};
        const int32_t zeroBits[] = {64, 8, 1};
        for (int a = 0; a < 3; ++a)
            for (int k = 0; k < 3; ++k)
                if (on[3 * a + k]) p.selector |= zeroBits[a] << k;
        return p;
    }
};

struct Frame {
    Frame(unsigned w, unsigned h, uint32_t seed) : width(w), height(h), in(w * h), out(w * h) {
        std::mt19937 random(seed);
        for (uint32_t& pixel : in)
            pixel = random();
        for (uint32_t& pixel : out)
            pixel = 0xA5A5A5A5u;  // what a host's recycled buffer may hold
    }
    unsigned width, height;
    std::vector<uint32_t> in, out;
};

// Where the output differs from the formulas (colour bytes) or the input (alpha), or "".
std::string Mismatch(const Frame& f, const Params& p) {
    const auto* in = reinterpret_cast<const uint8_t*>(f.in.data());
    const auto* out = reinterpret_cast<const uint8_t*>(f.out.data());
    for (size_t i = 0; i < f.in.size() * 4; ++i) {
        const int32_t k = static_cast<int32_t>(i % 4);
        const int32_t expected = k == 3 ? in[i] : ReferenceByte(p, k, in[i]);
        if (out[i] != expected) {
            std::ostringstream why;
            why << f.width << " × " << f.height << ", byte " << i << ": " << int{out[i]} << " from "
                << int{in[i]} << ", expected " << expected;
            return why.str();
        }
    }
    return {};
}

// Runs frames of one size through a new instance with the values given.
std::string RunFrames(Frei0rModule& m, unsigned w, unsigned h, const ToneValues& values, int frames,
                      uint32_t seed) {
    f0r_instance_t instance = m.construct(w, h);
    if (!instance) return "no instance for " + std::to_string(w) + " × " + std::to_string(h);
    values.SetOn(m, instance);
    std::string problem;
    for (int i = 0; i < frames && problem.empty(); ++i) {
        Frame frame(w, h, seed + i);
        m.update(instance, i / 25.0, frame.in.data(), frame.out.data());
        problem = Mismatch(frame, values.AsParams());
    }
    m.destruct(instance);
    return problem;
}

class Frei0rHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.handle) << dlerror();
        ASSERT_EQ(module.init(), 1);
    }
    void TearDown() override {
        if (module.handle) module.deinit();
    }
    Frei0rModule module{BCGFILTER_FREI0R};
};

TEST_F(Frei0rHost, DescribesAnRgbaFilterWithLabelledParameters) {
    f0r_plugin_info_t info{};
    module.plugin_info(&info);
    EXPECT_STREQ(info.name, "bcgfilter");
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    EXPECT_EQ(info.major_version, 1);
    EXPECT_NE(std::string(info.explanation).find("Brightness / Contrast / Gamma"),
              std::string::npos);
    ASSERT_EQ(info.num_params, 12);
    const char* names[] = {"Brightness",       "Contrast",        "Gamma",        "Brightness red",
                           "Brightness green", "Brightness blue", "Contrast red", "Contrast green",
                           "Contrast blue",    "Gamma red",       "Gamma green",  "Gamma blue"};
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t param{};
        module.param_info(&param, i);
        EXPECT_STREQ(param.name, names[i]);
        EXPECT_EQ(param.type, i < 3 ? F0R_PARAM_DOUBLE : F0R_PARAM_BOOL) << names[i];
        ASSERT_TRUE(param.explanation) << names[i];
    }
    f0r_param_info_t brightness{};
    module.param_info(&brightness, 0);
    EXPECT_NE(std::string(brightness.explanation).find("-255 … 255 over 0 … 1"), std::string::npos)
        << brightness.explanation;
}

TEST_F(Frei0rHost, DefaultsLeaveFramesAloneAndValuesReadBackAsSet) {
    f0r_instance_t instance = module.construct(16, 8);
    ASSERT_TRUE(instance);
    double v = -1;
    module.get_value(instance, &v, 0);
    EXPECT_EQ(v, 0.5);
    module.get_value(instance, &v, 4);
    EXPECT_EQ(v, 1.0);
    Frame frame(16, 8, 1);
    module.update(instance, 0.0, frame.in.data(), frame.out.data());
    EXPECT_EQ(frame.out, frame.in);
    double set = 0.3137;
    module.set_value(instance, &set, 2);
    module.get_value(instance, &v, 2);
    EXPECT_EQ(v, 0.3137);
    module.set_value(instance, &set, 12);  // no such parameter: ignored
    module.set_value(instance, &set, -1);
    module.destruct(instance);
}

// frei0r asks for sizes that are multiples of 8; hosts give any size.
TEST_F(Frei0rHost, FramesOfAnySizeAreTheFormulasWithAlphaKept) {
    ToneValues values;
    values.brightness = 0.6;
    values.contrast = 0.55;
    values.gamma = 0.7;
    values.on = {true, false, true, true, true, false, false, true, true};
    const std::pair<unsigned, unsigned> sizes[] = {{1, 1},   {7, 3},     {13, 9},
                                                   {1, 640}, {640, 360}, {1921, 17}};
    for (const auto& [w, h] : sizes)
        EXPECT_EQ(RunFrames(module, w, h, values, 2, w * h), "");
}

TEST_F(Frei0rHost, ManyInstancesOnManyThreadsEachGetTheirOwnValues) {
    constexpr int kThreads = 12;
    std::vector<std::string> problems(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3 && problems[t].empty(); ++round) {
                ToneValues values;
                values.brightness = 0.1 + 0.07 * t;
                values.contrast = 0.9 - 0.05 * t;
                values.gamma = 0.3 + 0.03 * round;
                values.on[t % 9] = false;
                const unsigned w = 37 + 64 * t, h = 5 + 3 * round;
                problems[t] = RunFrames(module, w, h, values, 4, 1000 * t + round);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(problems[t], "") << "thread " << t;
}

// MLT's slices: one instance made for a band's height, updated on several threads at once, each
// with its own band of one frame.
TEST_F(Frei0rHost, OneInstanceRunsBandsOfAFrameOnSeveralThreadsAtOnce) {
    constexpr unsigned kWidth = 333, kBand = 7, kBands = 8;
    ToneValues values;
    values.brightness = 0.35;
    values.gamma = 0.8;
    values.on[4] = false;
    f0r_instance_t instance = module.construct(kWidth, kBand);
    ASSERT_TRUE(instance);
    values.SetOn(module, instance);
    for (int round = 0; round < 5; ++round) {
        Frame frame(kWidth, kBand * kBands, 50 + round);
        std::vector<std::thread> slices;
        for (unsigned b = 0; b < kBands; ++b) {
            slices.emplace_back([&, b] {
                const size_t at = size_t{b} * kBand * kWidth;
                module.update(instance, 0.0, frame.in.data() + at, frame.out.data() + at);
            });
        }
        for (std::thread& slice : slices)
            slice.join();
        ASSERT_EQ(Mismatch(frame, values.AsParams()), "") << "round " << round;
    }
    module.destruct(instance);
}

// Hosts that open the module for each use call f0r_init and f0r_deinit more than once; an
// instance keeps the plug-in it was made with.
TEST_F(Frei0rHost, AnInstanceOutlivesTheLastDeinit) {
    ASSERT_EQ(module.init(), 1);
    module.deinit();
    ToneValues values;
    values.brightness = 0.8;
    f0r_instance_t instance = module.construct(24, 16);
    ASSERT_TRUE(instance);
    values.SetOn(module, instance);
    module.deinit();
    Frame frame(24, 16, 7);
    module.update(instance, 0.0, frame.in.data(), frame.out.data());
    EXPECT_EQ(Mismatch(frame, values.AsParams()), "");
    module.destruct(instance);
    ASSERT_EQ(module.init(), 1);  // for TearDown's deinit
}

TEST(Frei0rMissingPlugin, SaysSoOnceAndPassesFramesUnchanged) {
    Frei0rModule module(MISSING_FREI0R);
    ASSERT_TRUE(module.handle) << dlerror();
    CapturedStderr log;
    ASSERT_EQ(module.init(), 1);
    f0r_plugin_info_t info{};
    module.plugin_info(&info);
    EXPECT_EQ(info.num_params, 0);
    f0r_instance_t instance = module.construct(9, 5);
    ASSERT_TRUE(instance);
    Frame frame(9, 5, 3);
    module.update(instance, 0.0, frame.in.data(), frame.out.data());
    module.update(instance, 0.04, frame.in.data(), frame.out.data());
    EXPECT_EQ(frame.out, frame.in);
    module.destruct(instance);
    module.deinit();
    ASSERT_EQ(module.init(), 1);
    module.deinit();
    const std::string text = log.Text();
    const std::string expected =
        "frei0r missing: /nonexistent/libmissing.so: cannot load the "
        "plug-in: ";
    EXPECT_EQ(text.find(expected), 0u) << text;
    EXPECT_NE(text.find("; frames pass unchanged\n"), std::string::npos) << text;
    // Loaded again after the last deinit, it does not say it again.
    EXPECT_EQ(text.find(expected, 1), std::string::npos) << text;
}

}  // namespace
