/*
 * Checks preset text in both directions: PresetText writes the named parameters of a settings
 * tree, and ParsePreset turns text back into a ToneParams. A parameter the text lacks comes back
 * as 0, except the Selector, which becomes 511. Text that cannot be used ends in a HostError whose
 * message starts with the file's name, and PresetProblem makes that message a plain string so that
 * a table of cases can compare it.
 */
#include "preset_file.h"

#include <gtest/gtest.h>

#include <bcgfilter/settings/xml_node.h>

namespace bcg {
namespace {

std::string PresetProblem(std::string_view text) {
    try {
        ParsePreset("p.xml", text);
    } catch (const HostError& e) {
        return e.what();
    }
    return "no error";
}

TEST(PresetFileTest, KeepsParametersOnlyNothingOfTheImage) {
    xml_node settings;
    xml_node& pin = settings.XmlAddTag(u"InputImage0");
    pin.XmlAddTag(u"Width").value = u"4";
    pin.XmlAddTag(u"Data").value = u"140000000";
    settings.XmlAddTag(u"Brightness").value = u"-20";
    settings.XmlAddTag(u"Processing_Ptr").value = u"12345";
    settings.XmlAddTag(u"Selector").value = u"7";
    settings.XmlAddTag(u"Mask").XmlAddTag(u"Data").value = u"777";
    // Contrast and Gamma are asked for but absent from the tree, so the text leaves them out
    // instead of writing 0.
    const std::string text =
        PresetText(settings, {"Brightness", "Contrast", "Gamma", "Selector"});
    EXPECT_EQ(text,
              "<FilterSettings>\n\t<Brightness>-20</Brightness>\n\t<Selector>7</Selector>\n"
              "</FilterSettings>\n");
    EXPECT_EQ(ParsePreset("p.xml", text), (ToneParams{-20, 0, 0, 7}));
}

TEST(PresetFileTest, ReadsThePluginsOwnFilesWithDeclarationAndEmptyRoot) {
    EXPECT_EQ(ParsePreset("p.xml",
                          "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<>\n\t<gamma> 12 </gamma>\n"
                          "\t<CONTRAST>-3</CONTRAST>\n</>\n"),
              (ToneParams{0, -3, 12, 511}));
}

TEST(PresetFileTest, ReadsTagsAsTheSettingsLibraryDoes) {
    // Spaces before a name, attributes and closing tags of other names.
    EXPECT_EQ(ParsePreset("p.xml", "<s>< Gamma  x=\"1\" >12</Gamma>\n<contrast>5</x></s>"),
              (ToneParams{0, 5, 12, 511}));
    // A file nested a million levels deep is read, searched and destroyed without recursion.
    std::string deep = "<FilterSettings><Gamma>7</Gamma>";
    // No tag opened here is ever closed, nor is the root, so the end of the text has to serve as
    // the end of them all.
    for (int level = 0; level < 1'000'000; ++level)
        deep += "<a>";
    EXPECT_EQ(ParsePreset("p.xml", deep), (ToneParams{0, 0, 7, 511}));
}

TEST(PresetFileTest, NamesTheFileAndTheProblem) {
    // The case with a zero byte gives its length, 3 + 1 + 4 = 8, because a view made from the bare
    // literal would stop at that byte and test only "<a>".
    const struct {
        std::string_view text;
        const char* message;
    } cases[] = {
        {"Brightness=20", "p.xml: not an XML settings file"},
        {"", "p.xml: not an XML settings file"},
        {std::string_view("<a>\0</a>", 8), "p.xml: not an XML settings file"},
        {"<a>\xFF\xFE</a>", "p.xml: not an XML settings file"},
        {"<a><b>1</b></a>",
         "p.xml: holds no filter settings (Brightness, Contrast, Gamma, Selector)"},
        {"<s><Gamma>200</Gamma></s>", "p.xml: Gamma 200 is out of range (-100 to 100)"},
        {"<s><Selector>x</Selector></s>",
         "p.xml: Selector \"x\" is not a whole number from 0 to 511"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetProblem(c.text), c.message) << c.text;
    try {
        ReadPreset("/nonexistent/p.xml");
        ADD_FAILURE() << "read a missing file";
    } catch (const HostError& e) {
        EXPECT_STREQ(e.what(),
                     "/nonexistent/p.xml: cannot read the preset: No such file or directory");
    }
}

}  // namespace
}  // namespace bcg
