// The JSON writer (checked by parsing its text with Qt's JSON parser) and the
// --json report of port records.
#include "model/lang.h"
#include "model/utf8.h"
#include "report/json.h"
#include "report/json_report.h"
#include "support/case_name.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// A parse error counts as a test failure and shows the text. The document is still returned, so
// the caller goes on with its checks.
QJsonDocument parse(const std::string& text) {
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(text), &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << text;
    return d;
}

// name gives the test its name, in holds the raw bytes, and out is what text::validUtf8 must turn
// them into.
struct Utf8Case {
    const char* name;
    std::string in;
    std::string out;
};

// U+FFFD, the replacement character, in UTF-8.
const std::string fffd = "\xEF\xBF\xBD";

// An overlong form, a surrogate or a code point above U+10FFFF gets one replacement per byte:
// "\xC0\xAF" becomes two. A sequence cut short gets a single replacement.
const Utf8Case utf8Cases[] = {
    {"ascii", "plain", "plain"},
    {"two_three_four_byte", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x94\x8C",
     "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x94\x8C"},
    {"lone_continuation", "a\x80z", "a" + fffd + "z"},
    {"overlong_slash", "\xC0\xAF", fffd + fffd},
    {"overlong_three_byte", "\xE0\x80\xAF", fffd + fffd + fffd},
    {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
    {"above_10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
    // A sequence cut short is one replacement, and the next byte is kept.
    {"truncated_then_ascii", "\xE2\x82z", fffd + "z"},
    {"truncated_at_end", "ok\xF0\x9F\x94", "ok" + fffd},
    {"invalid_lead", "\xFF\xFE", fffd + fffd},
};

class JsonUtf8 : public ::testing::TestWithParam<Utf8Case> {};

// The same case is checked twice: the bytes are cleaned directly, and they are quoted for JSON and
// read back by Qt's parser. Both must give the same text.
TEST_P(JsonUtf8, IllFormedBytesBecomeReplacementCharacters) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(text::validUtf8(c.in), c.out);
    // The quoted text parses, and what a parser reads back is the cleaned text.
    const QJsonDocument d = parse("[" + json::quote(c.in) + "]");
    EXPECT_EQ(d.array().at(0).toString().toStdString(), c.out);
}

INSTANTIATE_TEST_SUITE_P(Json, JsonUtf8, ::testing::ValuesIn(utf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonQuote, ControlCharactersAreEscapedNeverDropped) {
    // The length 16 is given explicitly so the embedded \0 stays in the string; the literal alone
    // would end there. NEL (C2 85) and NBSP (C2 A0) are then appended.
    const std::string in = std::string("a\"b\\c\nd\te\x1b[2J\x7f\0z", 16) + "\xC2\x85\xC2\xA0";
    const std::string q = json::quote(in);
    // The quoted output may contain no byte below 0x20 and no 0x7F. Bytes from 0x80 up are
    // allowed, because the NBSP stays as raw UTF-8.
    for (char c : q) {
        const unsigned char u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 && u != 0x7F) << int(u);
    }
    EXPECT_EQ(q, "\"a\\\"b\\\\c\\nd\\te\\u001b[2J\\u007f\\u0000z\\u0085\xC2\xA0\"");
    // Every character survives the round trip (NEL U+0085 and NBSP U+00A0 too).
    EXPECT_EQ(parse("[" + q + "]").array().at(0).toString().toStdString(), in);
}

TEST(JsonWriter, NestsWithCommasAndWritesNumbers) {
    json::Writer j;
    // Commas are placed by the writer, not the caller. This end() closes only the innermost open
    // container, the array "a". The whole number 40e9 is written without an exponent.
    j.object().key("a").array().value(std::int64_t(-3)).value(40e9).value(1.5).value(0.9).end();
    j.key("b").object().end().key("c").null().key("d").value(false);
    // An empty optional and a NaN both come out as null.
    j.key("e").value(std::optional<std::string>{}).key("f").value(std::nan(""));
    // A vector becomes an array of strings. The last end() closes the outer object.
    j.key("g").value(std::vector<std::string>{"x", "y"}).end();
    EXPECT_EQ(
        j.text(),
        "{\"a\":[-3,40000000000,1.5,0.9],\"b\":{},\"c\":null,\"d\":false,\"e\":null,\"f\":null,"
        "\"g\":[\"x\",\"y\"]}");
    parse(j.text());
}

// Chooses the German or the English text, as german() decides.
std::string T(const char* de, const char* en) {
    return german() ? de : en;
}

TEST(JsonReport, APortWithEverythingAndOneWithNothing) {
    // The newline in the name checks escaping. The two volumes against one known mount point check
    // that the missing mount comes out as null.
    Device stick{"Stick\n", 480e6, {"KINGSTON", "BACKUP"}, 0x01100000};
    stick.vendor = 0x0951;
    stick.product = 0x1666;
    stick.usb = "2.10";
    stick.claim = 5e9;
    stick.mounts = {"/media/u/KINGSTON"}; // the second mount point unknown
    PortState p(1, true, "uuid-1", "left-front", {"USB2"}, Cable{"480 Mb/s", 480e6, 100, "2.0"},
                {stick});
    // As the PD decoder computes them: 401 steps of 50 mV times 3 A is
    // 60.150000000000006 in binary, written to the milliwatt.
    p.power = Power{Supply{20, 5, 100}, Supply{401 * 0.05, 3, 401 * 0.05 * 3}};
    p.display = Monitor{"DELL U2723QE"};
    p.dock = Dock{"Lenovo", "ThinkPad Thunderbolt 4 Dock", 2, 20e9};
    // The fifth field is the same 401 × 0.05 × 3 product as the negotiated power, so it too is
    // expected as 60.15.
    p.abilities = Abilities{true, false, true, 100, 401 * 0.05 * 3};
    const PortState idle(2);
    // A 1280 by 800 built-in screen at 0,0. A left-front port gets the same marker 2,120 as in the
    // text dump.
    const geom::Screens screens{{geom::Screen{"eDP-1", {0, 0, 1280, 800}, true}}, 0};

    const std::string text = JsonReport::document({p, idle}, screens);
    // No raw newline anywhere in the text. The newline in "Stick\n" must appear escaped.
    EXPECT_EQ(text.find('\n'), std::string::npos); // one line: JSON Lines in --watch --json
    EXPECT_THAT(text, ::testing::HasSubstr("\"bps\":480000000,")); // an integer, not 4.8e8
    const QJsonObject doc = parse(text).object();
    EXPECT_EQ(doc["format"].toInt(), JsonReport::format);
    const QJsonArray ports = doc["ports"].toArray();
    ASSERT_EQ(ports.size(), 2);

    const QJsonObject a = ports[0].toObject();
    EXPECT_EQ(a["number"].toInt(), 1);
    EXPECT_EQ(a["place"].toString().toStdString(), p.place());
    // The location "left-front" is split at '-' into its words.
    EXPECT_EQ(a["location"].toArray(), (QJsonArray{"left", "front"}));
    EXPECT_TRUE(a["active"].toBool());
    EXPECT_EQ(a["connection"].toString(), "uuid-1");
    EXPECT_EQ(a["transports"].toArray(), QJsonArray{"USB2"});
    EXPECT_EQ(a["marker"].toObject(), (QJsonObject{{"x", 2}, {"y", 120}})); // as the dump's 2,120
    EXPECT_EQ(a["speed"].toString(), "480 Mb/s");
    EXPECT_EQ(a["detail"].toString().toStdString(), p.detail());
    EXPECT_EQ(a["verdict"].toString().toStdString(),
              T("Das Kabel kann nur USB 2", "This cable is USB 2 only"));
    EXPECT_EQ(a["cable"].toObject(),
              (QJsonObject{{"speed", "480 Mb/s"}, {"bps", 480e6}, {"watts", 100}, {"pd", "2.0"}}));
    const QJsonObject d = a["devices"].toArray()[0].toObject();
    EXPECT_EQ(d["name"].toString(), "Stick\n"); // escaped in the text, intact when read
    EXPECT_EQ(d["vendor"].toString(), "0951");
    EXPECT_EQ(d["product"].toString(), "1666");
    EXPECT_EQ(d["usb"].toString(), "2.10");
    EXPECT_EQ(d["claim_bps"].toDouble(), 5e9);
    EXPECT_THAT(text, ::testing::HasSubstr("\"claim_bps\":5000000000,"));
    EXPECT_EQ(d["authorized"], QJsonValue(true));
    EXPECT_EQ(d["volumes"].toArray(),
              (QJsonArray{QJsonObject{{"name", "KINGSTON"}, {"mount", "/media/u/KINGSTON"}},
                          QJsonObject{{"name", "BACKUP"}, {"mount", QJsonValue::Null}}}));
    EXPECT_THAT(text,
                ::testing::HasSubstr("\"power\":{\"offer\":{\"volts\":20,\"amps\":5,\"watts\":100},"
                                     "\"now\":{\"volts\":20.05,\"amps\":3,\"watts\":60.15}}"));
    EXPECT_EQ(a["display"].toObject(), (QJsonObject{{"name", "DELL U2723QE"}}));
    // bps is lanes times lane_bps: 2 × 20e9 = 40e9. It is written as the whole number 40000000000.
    EXPECT_EQ(a["dock"].toObject(), (QJsonObject{{"vendor", "Lenovo"},
                                                 {"name", "ThinkPad Thunderbolt 4 Dock"},
                                                 {"lanes", 2},
                                                 {"lane_bps", 20e9},
                                                 {"bps", 40e9},
                                                 {"authorized", true}}));
    EXPECT_THAT(text, ::testing::HasSubstr("\"bps\":40000000000,")); // the dock's, whole
    EXPECT_THAT(text,
                ::testing::HasSubstr(R"("abilities":{"displayport":true,"thunderbolt":false,)"
                                     R"("usb4":true,"charge_in_w":100,"power_out_w":60.15}})"));

    // Absent facts are null (or empty lists), never left out.
    const QJsonObject b = ports[1].toObject();
    // The idle port has no facts, so each of these keys is present with a null value.
    for (const char* key : {"connection", "speed", "verdict", "cable", "power", "display", "dock"})
        EXPECT_TRUE(b[key].isNull()) << key;
    EXPECT_TRUE(b["location"].toArray().isEmpty());
    EXPECT_TRUE(b["devices"].toArray().isEmpty());
    EXPECT_FALSE(b["active"].toBool());
    // What the port can do, unknown: every key there, each null.
    EXPECT_THAT(text,
                ::testing::HasSubstr(R"("abilities":{"displayport":null,"thunderbolt":null,)"
                                     R"("usb4":null,"charge_in_w":null,"power_out_w":null}})"));

    // Without a screen there is no marker.
    const QJsonObject none = parse(JsonReport::document({idle}, {})).object();
    EXPECT_TRUE(none["ports"].toArray()[0].toObject()["marker"].isNull());
    // With no ports the whole document is fixed: format 1, slow_storage false, and an empty list.
    EXPECT_EQ(JsonReport::document({}, {}), "{\"format\":1,\"slow_storage\":false,\"ports\":[]}");
}

// A dock waiting for approval and a device a policy keeps out say so.
TEST(JsonReport, WhatWaitsForApprovalIsNotAuthorized) {
    // The port is active, with connection "u", an empty location and the transport "CIO". It has
    // no cable and one device.
    PortState p(1, true, "u", "", {"CIO"}, std::nullopt, {Device{"Ultra Fit", 5e9, {}, 0}});
    p.devices[0].authorized = false;
    p.dock = Dock{"Lenovo", "Dock", 2, 20e9};
    p.dock->authorized = false;
    const QJsonObject a =
        parse(JsonReport::document({p}, {})).object()["ports"].toArray()[0].toObject();
    EXPECT_EQ(a["dock"].toObject()["authorized"], QJsonValue(false));
    EXPECT_EQ(a["devices"].toArray()[0].toObject()["authorized"], QJsonValue(false));
    // A dock or device that is not authorized makes the verdict "Waiting for approval".
    EXPECT_EQ(a["verdict"].toString(),
              QString::fromStdString(T("Wartet auf Freigabe", "Waiting for approval")));
}

// Facts the kernel gives only in part: what it leaves out is null, the rest
// is written as it stands.
struct PartCase {
    const char* name;
    void (*set)(PortState&);
    const char* json; // the key and its value as they stand in the text
};

const PartCase partCases[] = {
    {"power_without_offer",
     [](PortState& p) {
         p.power = Power{std::nullopt, Supply{5, 0.9, 4.5}};
     },
     R"("power":{"offer":null,"now":{"volts":5,"amps":0.9,"watts":4.5}})"},
    {"power_offer_only",
     [](PortState& p) {
         // The amps are 100 / 21 = 4.7619…, written rounded as 4.762.
         p.power = Power{Supply{21, 100.0 / 21, 100}, std::nullopt};
     },
     R"("power":{"offer":{"volts":21,"amps":4.762,"watts":100},"now":null})"},
    {"power_nothing_negotiated", [](PortState& p) { p.power = Power{}; },
     R"("power":{"offer":null,"now":null})"},
    {"display_without_edid", [](PortState& p) { p.display = Monitor{}; },
     R"("display":{"name":null})"},
    {"dock_unnamed_link_unknown", [](PortState& p) { p.dock = Dock{}; },
     R"("dock":{"vendor":null,"name":null,"lanes":null,"lane_bps":null,"bps":null,"authorized":true})"},
    {"dock_lanes_without_rate",
     [](PortState& p) {
         // A lane rate of 0 makes both lane_bps and bps null, while the one known lane is kept.
         // The empty name becomes null.
         p.dock = Dock{"Intel", "", 1, 0};
     },
     R"("dock":{"vendor":"Intel","name":null,"lanes":1,"lane_bps":null,"bps":null,"authorized":true})"},
    {"dock_rate_fractional",
     [](PortState& p) {
         // 10e9 / 3 is written as 3333333333. bps is 2 × 3333333333.33… = 6666666666.67, which
         // rounds to 6666666667, not twice the rounded rate (6666666666).
         p.dock = Dock{"", "Dock", 2, 10e9 / 3};
     },
     R"("dock":{"vendor":null,"name":"Dock","lanes":2,"lane_bps":3333333333,"bps":6666666667,"authorized":true})"},
};

class JsonReportParts : public ::testing::TestWithParam<PartCase> {};

// An active port number 1 with nothing else known. Only the fact set by the case differs from an
// empty port.
TEST_P(JsonReportParts, UnknownPartsAreNull) {
    PortState p(1, true);
    GetParam().set(p);
    const std::string text = JsonReport::document({p}, {});
    EXPECT_THAT(text, ::testing::HasSubstr(GetParam().json));
    parse(text);
}

INSTANTIATE_TEST_SUITE_P(Json, JsonReportParts, ::testing::ValuesIn(partCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
