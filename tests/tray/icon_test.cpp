// The status icon and what it says in words.
#include "app_fixture.h"
#include "tray/icon.h"

#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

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
    for (const qreal dpr : {1.0, 2.0, 3.0}) {
        const QPixmap plain = status::icon(false, Qt::red).pixmap(QSize(24, 16), dpr);
        const QPixmap dot = status::icon(true, Qt::red).pixmap(QSize(24, 16), dpr);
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
        // Outside the capsule's middle, inside nothing is painted.
        EXPECT_EQ(qAlpha(a.pixel(int(3 * dpr), int(8 * dpr))), 0);
    }
    // In a square tray cell the picture keeps its proportions.
    const QImage sq = status::icon(false, Qt::black).pixmap(QSize(22, 22), 1).toImage();
    EXPECT_EQ(opaque(sq, QRect(0, 0, 22, 3)), 0);
}

using Icon = App;

TEST_F(Icon, FollowsThePortsAfterRefreshAndMenu) {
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
