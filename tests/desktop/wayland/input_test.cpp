// Pointer input on a card that Qt never shows: the part that takes the
// pointer, and clicks reaching the eject button.
#include "desktop/wayland/input.h"
#include "desktop/wayland/windows.h"
#include "overlay/card.h"
#include "overlay/ports.h"
#include "support/case_name.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

using namespace testports;

namespace {

struct Ejector {
    std::vector<std::vector<std::string>> calls;
    EjectFn fn() {
        return [this](const std::vector<std::string>& v, std::function<void(arb::Result)>) {
            calls.push_back(v);
        };
    }
};

// A card as a layer panel holds it: laid out at panel size, never on screen.
struct Panel {
    Ejector e;
    std::unique_ptr<CardHost> host;
    explicit Panel(const PortState& p, bool interactive = true)
        : host(std::make_unique<CardHost>(new Card(p, true, geom::left(p), interactive, e.fn()))) {
        host->setAttribute(Qt::WA_DontShowOnScreen);
        host->setGeometry(0, 0, 420, 100);
        host->show();
        host->layout()->activate();
    }
    QPoint ejectCentre() const {
        QWidget* b = host->card()->ejectButton();
        return b ? b->mapTo(host.get(), b->rect().center()) : QPoint(-1, -1);
    }
};

struct Side {
    const char* name;
    const char* location;
};

class Interactive : public testing::TestWithParam<Side> {};

TEST_P(Interactive, FirstClickOnEjectEjectsTheCardsVolumes) {
    Panel p(slowDisk(1, GetParam().location));
    const QPoint at = p.ejectCentre();
    ASSERT_TRUE(p.host->card()->ejectButton());
    EXPECT_EQ(wayland::target(p.host.get(), at), p.host->card()->ejectButton());
    wayland::Mouse mouse;
    mouse.press(p.host.get(), at);
    EXPECT_TRUE(p.e.calls.empty()); // a button acts on release
    mouse.release(p.host.get(), at);
    ASSERT_EQ(p.e.calls.size(), 1u);
    EXPECT_EQ(p.e.calls[0], (std::vector<std::string>{"Backup", "Photos"}));
    EXPECT_EQ(p.host->card()->state(), "busy");
}

TEST_P(Interactive, ClicksAwayFromTheButtonEjectNothing) {
    Panel p(slowDisk(1, GetParam().location));
    const QRect card = p.host->card()->geometry();
    wayland::Mouse mouse;
    // On the title, on the card's margin, outside the panel.
    for (QPoint at : {card.topLeft() + QPoint(40, 16), card.topLeft() + QPoint(2, 2),
                      QPoint(-5, 50), QPoint(430, 50)}) {
        mouse.press(p.host.get(), at);
        mouse.release(p.host.get(), at);
    }
    EXPECT_TRUE(p.e.calls.empty());
    // Pressed on the button, released elsewhere: no click, as anywhere in Qt.
    mouse.press(p.host.get(), p.ejectCentre());
    mouse.release(p.host.get(), card.topLeft() + QPoint(40, 16));
    EXPECT_TRUE(p.e.calls.empty());
}

TEST_P(Interactive, InputReachesFromTheScreenEdgeOverTheWholeCard) {
    Panel p(slowDisk(1, GetParam().location));
    const QRect in = wayland::inputRect(p.host.get(), QSize(420, 100));
    const bool left = geom::left(slowDisk(1, GetParam().location));
    // Touches the edge the card sits against, so the pointer coming in from
    // the edge strip never crosses a gap that is not ours.
    EXPECT_EQ(left ? in.left() : in.right() + 1, left ? 0 : 420);
    EXPECT_TRUE(in.contains(p.host->card()->geometry()));
    EXPECT_TRUE(in.contains(p.ejectCentre()));
    EXPECT_EQ(in.height(), 80);
    EXPECT_EQ(in.center().y(), 49); // centred: rows 10 to 89
}

INSTANTIATE_TEST_SUITE_P(Sides, Interactive,
                         testing::Values(Side{"left", "left-back"}, Side{"right", "right-front"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Input, PassiveCardHasNoButtonToHit) {
    Panel p(slowDisk(), false);
    EXPECT_EQ(p.host->card()->ejectButton(), nullptr);
    const QRect card = p.host->card()->geometry();
    QWidget* t = wayland::target(p.host.get(), QPoint(card.right() - 20, card.center().y()));
    EXPECT_EQ(qobject_cast<QAbstractButton*>(t), nullptr);
}

TEST(Input, OtherContentTakesTheWholePanel) {
    QWidget w;
    EXPECT_EQ(wayland::inputRect(&w, QSize(420, 100)), QRect(0, 0, 420, 100));
}

TEST(Fade, ScalesEveryPremultipliedChannel) {
    const unsigned char src[8] = {255, 128, 0, 255, 10, 20, 30, 40};
    unsigned char dst[8];
    wayland::fade(src, dst, 8, 1);
    EXPECT_EQ(std::vector<int>(dst, dst + 8), std::vector<int>(src, src + 8));
    wayland::fade(src, dst, 8, 0.5);
    EXPECT_EQ(std::vector<int>(dst, dst + 8), (std::vector<int>{128, 64, 0, 128, 5, 10, 15, 20}));
    wayland::fade(src, dst, 8, 0);
    EXPECT_EQ(std::vector<int>(dst, dst + 8), std::vector<int>(8, 0));
}

TEST(Input, TheButtonUnderThePointerLightsUpUntilItLeaves) {
    Panel p(slowDisk());
    QWidget* b = p.host->card()->ejectButton();
    ASSERT_TRUE(b);
    wayland::Mouse mouse;
    EXPECT_EQ(mouse.move(p.host.get(), p.ejectCentre()), b);
    EXPECT_TRUE(b->underMouse());
    mouse.move(p.host.get(), p.host->card()->geometry().topLeft() + QPoint(40, 16));
    EXPECT_FALSE(b->underMouse()); // moved off it, still on the card
    mouse.move(p.host.get(), p.ejectCentre());
    mouse.away();
    EXPECT_FALSE(b->underMouse()); // left the panel from the button
}

} // namespace
