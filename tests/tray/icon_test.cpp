// The status icon and what it says in words.
#include "app_fixture.h"
#include "tray/icon.h"

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
PortState slowDisk(std::int64_t n, bool active = true) {
    return PortState(n, active, "s", "", {}, std::nullopt, {Device{"Stick", 4.8e8, {"S"}, 0}});
}
const std::string slowText() {
    return german() ? "Plugscope: langsame Verbindung" : "Plugscope: slow connection";
}
int opaque(const QImage& img, QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qAlpha(img.pixel(x, y)) > 128;
    return n;
}
} // namespace

TEST(StatusIcon, SlowOnlyForActivePortsWithSlowStorage) {
    EXPECT_FALSE(status::slow({}));
    EXPECT_FALSE(status::slow({PortState(1), disk(2, "a")}));
    EXPECT_FALSE(status::slow({slowDisk(1, false)}));
    EXPECT_TRUE(status::slow({PortState(1), slowDisk(2), disk(3, "c")}));
    EXPECT_EQ(status::text(false), "Plugscope");
    EXPECT_EQ(status::text(true), slowText());
}

TEST(StatusIcon, DrawnAtEveryScaleInTheGivenColourWithTheDotOnlyWhenSlow) {
    const status::Look red{Qt::red, Qt::transparent, Qt::blue};
    for (const qreal dpr : {1.0, 2.0, 3.0}) {
        const QPixmap plain = status::icon(false, red).pixmap(QSize(24, 16), dpr);
        const QPixmap dot = status::icon(true, red).pixmap(QSize(24, 16), dpr);
        ASSERT_EQ(plain.size(), QSize(24, 16) * dpr) << dpr; // device pixels, not upscaled
        EXPECT_EQ(plain.devicePixelRatio(), dpr);
        const QImage a = plain.toImage(), b = dot.toImage();
        // The capsule's top-left arc and the bar are there in both.
        const QPoint barCentre(int(9.5 * dpr), int(8 * dpr));
        EXPECT_EQ(a.pixelColor(barCentre).rgb(), QColor(Qt::red).rgb());
        EXPECT_GT(qAlpha(a.pixel(barCentre)), 200);
        // The dot sits top right (x 19..23.5, y 10.5..15 upward = rows 1..5.5 down).
        const QRect dotArea(int(19.5 * dpr), int(1 * dpr), int(3.5 * dpr), int(4 * dpr));
        EXPECT_EQ(opaque(a, dotArea), 0) << dpr;
        EXPECT_GT(opaque(b, dotArea), int(4 * dpr * dpr)) << dpr;
        EXPECT_EQ(b.pixelColor(int(21.25 * dpr), int(3.25 * dpr)).rgb(), QColor(Qt::blue).rgb());
        // Outside the capsule's middle, inside nothing is painted.
        EXPECT_EQ(qAlpha(a.pixel(int(3 * dpr), int(8 * dpr))), 0);
    }
    // In a square tray cell the picture keeps its proportions.
    const QImage sq = status::icon(false, red).pixmap(QSize(22, 22), 1).toImage();
    EXPECT_EQ(opaque(sq, QRect(0, 0, 22, 3)), 0);
}

namespace {
// The icon at 22 x 22 laid over a panel of colour `panel`.
QImage onPanel(bool slow, const status::Look& look, QColor panel) {
    QImage img(22, 22, QImage::Format_ARGB32);
    img.fill(panel);
    QPainter p(&img);
    p.drawPixmap(0, 0, status::icon(slow, look).pixmap(QSize(22, 22), 1));
    return img;
}
double luma(QColor c) {
    return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
}
// Pixels that stand out from the panel by at least `by` in lightness.
int standingOut(const QImage& img, QColor panel, QRect r, double by) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += std::abs(luma(img.pixelColor(x, y)) - luma(panel)) >= by;
    return n;
}
} // namespace

// GNOME Shell shows pictures as they are on its black top bar; other hosts on
// light or dark panels. Whatever the palette says, the face and the dot stand
// out from a black and from a white panel.
TEST(StatusIcon, PicturesStandOutOnDarkAndLightPanels) {
    EXPECT_GT(status::look("gnome-shell", Qt::black).glyph.lightnessF(), 0.8);
    EXPECT_EQ(status::look("plasmashell", Qt::black).glyph, QColor(Qt::black));
    EXPECT_EQ(status::look("", Qt::white).glyph, QColor(Qt::white));
    for (const auto& [host, text] : std::vector<std::pair<std::string, QColor>>{
             {"gnome-shell", Qt::black}, {"", Qt::black}, {"", Qt::white}, {"waybar", Qt::black}}) {
        const status::Look look = status::look(host, text);
        for (const QColor panel : {QColor(Qt::black), QColor(Qt::white), QColor(40, 40, 40)}) {
            const QImage img = onPanel(true, look, panel);
            const std::string what =
                host + " " + text.name().toStdString() + " on " + panel.name().toStdString();
            // The capsule's left half and the bar: a 22-pixel icon has some
            // 40 face pixels there.
            EXPECT_GT(standingOut(img, panel, QRect(0, 5, 12, 12), 0.35), 20) << what;
            // The dot, top right.
            EXPECT_GE(standingOut(img, panel, QRect(18, 3, 4, 4), 0.3), 4) << what;
        }
    }
}

TEST(StatusIcon, NamedForHostsThatRecolourAThemeIconOnlyWhenOneIsInstalled) {
    QTemporaryDir home, share;
    const std::string status = share.path().toStdString() + "/icons/hicolor/scalable/status";
    std::filesystem::create_directories(status);
    std::ofstream(status + "/plugscope-symbolic.svg") << "<svg/>";
    const std::vector<std::string> dirs{home.path().toStdString(), share.path().toStdString()};
    EXPECT_EQ(status::symbolicName(false, dirs), "plugscope-symbolic");
    EXPECT_EQ(status::symbolicName(true, dirs), "") << "no slow variant installed";
    EXPECT_EQ(status::symbolicName(false, {home.path().toStdString()}), "");
    const status::Look look = status::look("", Qt::black);
    EXPECT_EQ(status::icon(false, look, "plugscope-symbolic").name(), "plugscope-symbolic");
    EXPECT_EQ(status::icon(false, look).name(), "");
}

// GNOME and GTK recolour a symbolic icon's fills, never its strokes, and give
// shapes of class "warning" their warning colour.
TEST(StatusIcon, SymbolicFilesAreFillsWithTheDotAsAWarning) {
    for (const char* name : {"plugscope-symbolic", "plugscope-slow-symbolic"}) {
        std::ifstream in(std::string(PLUGSCOPE_SOURCE_DIR) + "/data/icons/" + name + ".svg");
        ASSERT_TRUE(in) << name;
        const std::string svg((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(svg.find("stroke"), std::string::npos) << name;
        EXPECT_EQ(svg.find("class=\"warning\"") != std::string::npos,
                  std::string(name) == "plugscope-slow-symbolic")
            << name;
    }
}

TEST_F(App, WithoutATrayHostItSaysSoOnceAndRunsOn) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "a tray host is running";
    ::testing::internal::CaptureStderr();
    launch({disk(1, "a")});
    at(3.5);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line = german() ? "kein Infobereich" : "no tray host in this session";
    const auto first = err.find(line);
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(line, first + 1), std::string::npos) << "said more than once: " << err;
    d->showAll();
    EXPECT_EQ(shows(), (Calls{"show 1 settled 8 passive"}));
}

using Icon = App;

TEST_F(Icon, FollowsThePortsAfterRefreshAndMenu) {
    changes.opens = false; // the 1 s refresh sees the change
    launch({PortState(1)});
    EXPECT_EQ(d->iconText(), "Plugscope");
    EXPECT_EQ(d->item->toolTip().toStdString(), "Plugscope");
    scan.ports = {slowDisk(1)};
    at(1);
    EXPECT_EQ(d->iconText(), slowText());
    EXPECT_EQ(d->item->toolTip().toStdString(), slowText());
    scan.ports = {PortState(1)};
    emit d->menu()->aboutToShow();
    EXPECT_EQ(d->iconText(), "Plugscope");
}
