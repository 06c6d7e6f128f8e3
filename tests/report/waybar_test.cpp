// The line --watch --waybar writes: the bar's text, the tooltip and the class
// for a few machines, and names that would break waybar's Pango markup.
#include "model/lang.h"
#include "report/waybar.h"
#include "support/case_name.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

std::string de(const char* de, const char* en) {
    return german() ? de : en;
}

// A stick with a mounted volume at `bps` on port `n`.
PortState stick(std::int64_t n, const std::string& location, double bps,
                const std::string& volume = "BACKUP") {
    PortState p(n, true, "u" + std::to_string(n), location);
    p.devices = {Device{"Stick", bps, {volume}, std::uint32_t(n) << 24}};
    return p;
}

PortState display(std::int64_t n) {
    PortState p(n, true, "d", "right-front");
    p.display = Monitor{"DELL U2723QE"};
    return p;
}

PortState charger(std::int64_t n) {
    PortState p(n, true, "c", "left-back");
    p.power = Power{std::nullopt, Supply{20, 3, 60}};
    return p;
}

struct Case {
    const char* name;
    std::vector<PortState> ports;
    std::string text;
    std::string cls;
};

class WaybarBar : public ::testing::TestWithParam<Case> {};

TEST_P(WaybarBar, TextAndClassFollowThePortsInUse) {
    const Case& c = GetParam();
    EXPECT_EQ(Waybar::text(c.ports), c.text);
    EXPECT_EQ(Waybar::state(c.ports), c.cls);
}

// Built lazily: the texts depend on the language, read at run time.
std::vector<Case> cases() {
    return {
        {"no_ports", {}, "USB-C –", "empty"},
        {"all_free", {PortState(1, false, "", "left-front"), PortState(2)}, "USB-C –", "empty"},
        {"fast_disk", {PortState(1), stick(2, "left-back", 5e9)}, "USB-C 5 Gb/s", "connected"},
        // The slow state is marked in the text too: a bar without a style for
        // the class still shows it.
        {"slow_stick", {stick(1, "left-front", 480e6)}, "USB-C 480 Mb/s !", "slow"},
        {"several_in_use",
         {stick(1, "left-front", 480e6), display(2), charger(3)},
         "USB-C 480 Mb/s · " + de("Bildschirm", "Display") + " · 60 W !",
         "slow"},
        {"thunderbolt",
         {PortState(1, true, "t", "right-back", {"CIO"})},
         "USB-C Thunderbolt",
         "connected"},
    };
}

INSTANTIATE_TEST_SUITE_P(Waybar, WaybarBar, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaybarTooltip, OneLinePerPortWithDetailAndVerdictOfThoseInUse) {
    const PortState slow = stick(1, "left-front", 480e6);
    ASSERT_TRUE(slow.verdict());
    const std::vector<PortState> ports{slow, PortState(2, false, "", "left-back")};
    EXPECT_EQ(Waybar::tooltip(ports), slow.place() + ": 480 Mb/s\n  " + slow.detail() + "\n  " +
                                          *slow.verdict() + "\n" + ports[1].place() + ": " +
                                          de("frei", "empty"));
    EXPECT_EQ(Waybar::tooltip({}), de("Keine USB-C-Anschlüsse gefunden", "No USB-C ports found"));
}

// waybar reads text and tooltip as Pango markup: a volume called "Fotos &
// <Videos>" left as it is would make the whole tooltip fail to show. A
// newline, a right-to-left override or a zero-width space in a name shows as
// U+FFFD, as in the dump.
TEST(WaybarLine, OneJsonObjectOnOneLineWithMarkupEscaped) {
    const std::vector<PortState> ports{
        stick(1, "left-front", 480e6, "Fotos & <Videos>\nalt\u202Egpj\u200B")};
    const std::string line = Waybar::line(ports);
    EXPECT_EQ(line.find('\n'), std::string::npos);

    QJsonParseError e;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line), &e).object();
    ASSERT_EQ(e.error, QJsonParseError::NoError) << line;
    EXPECT_EQ(o.keys(), (QStringList{"class", "text", "tooltip"}));
    EXPECT_EQ(o["text"].toString().toStdString(), "USB-C 480 Mb/s !");
    EXPECT_EQ(o["class"].toString().toStdString(), "slow");
    const std::string tooltip = o["tooltip"].toString().toStdString();
    EXPECT_EQ(tooltip, Waybar::markup(Waybar::tooltip(ports)));
    EXPECT_NE(tooltip.find("Fotos &amp; &lt;Videos&gt;\uFFFDalt\uFFFDgpj\uFFFD"),
              std::string::npos)
        << tooltip;
    EXPECT_EQ(tooltip.find("& "), std::string::npos);
    EXPECT_EQ(tooltip.find('<'), std::string::npos);
}

TEST(WaybarLine, MarkupEscapesOnlyWhatPangoReads) {
    EXPECT_EQ(Waybar::markup("a&b<c>d \"e\" 'f' · ü"), "a&amp;b&lt;c&gt;d \"e\" 'f' · ü");
    EXPECT_EQ(Waybar::markup("&amp;"), "&amp;amp;"); // a literal entity stays literal
}

} // namespace
