// Shows one card of every kind (too long for its panel, no data, fast link, slow storage
// with its eject button, ejecting, ejected, failed) at both screen edges over
// a busy backdrop, through the real overlay and panels.
//
//   card-gallery [--dark] [--no-backdrop] [--power | --verdicts] [--capture FILE [--after MS]]
//
// With --power it shows the power, display and dock cards instead: a charger
// the cable limits, a charger without cable chip, a plain Type-C source, a
// monitor with and without a name, and a dock. With --verdicts the cards of
// a dark monitor and of a notebook that does not charge: a USB 2 cable, a
// port without DisplayPort, no hot-plug detect, a monitor switched off, the
// charge limit and a weak charger.
//
// With --capture it saves the composited screen with `import -window root`
// once the cards have settled (or MS milliseconds after showing them, to
// catch the slide and fade), then quits.

#include "desktop/x11/x11_windows.h"
#include "loop/qt/qt_loop.h"
#include "overlay/card.h"
#include "overlay/overlay.h"
#include "screens/screens.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <map>

namespace {

// Colour bands, stripes and lettering: light and dark, calm and loud, so a
// card's legibility shows against every kind of desktop.
class Backdrop : public QWidget {
public:
    Backdrop() : QWidget(nullptr, Qt::FramelessWindowHint) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor bands[] = {"#ffffff", "#1c1c1e", "#ff3b30", "#ffd60a", "#0a84ff",
                                "#34c759", "#000000", "#f2f2f7", "#af52de", "#ff9500"};
        const int h = 57;
        for (int i = 0; i * h < height(); ++i)
            p.fillRect(0, i * h, width(), h, bands[i % 10]);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 90), 6));
        for (int x = -height(); x < width(); x += 40)
            p.drawLine(x, 0, x + height(), height());
        p.setPen(QPen(QColor(0, 0, 0, 70), 3));
        for (int x = 0; x < width() + height(); x += 55)
            p.drawLine(x, 0, x - height(), height());
        QFont f = font();
        f.setPixelSize(34);
        f.setBold(true);
        p.setFont(f);
        for (int y = 30, i = 0; y < height(); y += 48, ++i) {
            p.setPen(i % 2 ? QColor(0, 0, 0, 160) : QColor(255, 255, 255, 170));
            p.drawText(QPoint((i * 37) % 120 - 60, y),
                       "Plugscope 480 Mb/s Backup Photos 10 Gb/s Thunderbolt USB4 Kabel "
                       "Plugscope 480 Mb/s Backup");
        }
    }
};

Device disk(std::string name, double bps, std::vector<std::string> volumes) {
    Device d;
    d.name = std::move(name);
    d.bps = bps;
    d.volumes = std::move(volumes);
    return d;
}

struct Kind {
    PortState p;
    bool settled, interactive;
};

// Top to bottom; the number places each card (unnamed locations are placed
// by port number, 80 points apart).
std::vector<Kind> kinds(const std::string& side) {
    const std::string loc = side + "-middle";
    const Cable fast{"10 Gb/s", 1e10, 60}, usb3{"5 Gb/s", 5e9, 60};
    auto port = [&](std::int64_t n, std::optional<Cable> c, std::vector<Device> d) {
        return PortState(n, true, "gallery", loc, {}, std::move(c), std::move(d));
    };
    return {
        {port(8, usb3,
              {disk("Hub", 4.8e8,
                    {"Backup", "Photos", "Music", "Videos", "Documents", "Archive 2019"})}),
         true, true},
        {port(7, std::nullopt, {}), false, false},
        {port(6, std::nullopt, {}), true, false},
        {port(5, fast, {disk("Extreme SSD", 1e10, {"Projects"})}), true, false},
        {port(4, usb3, {disk("T7", 4.8e8, {"Backup", "Photos"})}), true, true},
        {port(3, usb3, {disk("Travel", 4.8e8, {"Travel"})}), true, true},
        {port(2, usb3, {disk("Archive", 4.8e8, {"Archive"})}), true, true},
        {port(1, std::nullopt, {disk("Camera", 4.8e8, {"Camera"})}), true, true},
    };
}

std::vector<Kind> powerKinds(const std::string& side) {
    const std::string loc = side + "-middle";
    const Cable gen2{"10 Gb/s (USB4: 20)", 1e10, 60}, gen1{"5 Gb/s", 5e9, 100},
        tb4{"40 Gb/s", 4e10, 100};
    auto port = [&](std::int64_t n, std::vector<std::string> transports, std::optional<Cable> c,
                    std::vector<Device> d = {}) {
        return PortState(n, true, "gallery", loc, std::move(transports), std::move(c),
                         std::move(d));
    };
    auto supply = [](double v, double a) { return Supply{v, a, v * a}; };
    PortState limited = port(6, {}, gen2);
    limited.power = Power{supply(20, 5), supply(20, 3)};
    PortState charger = port(5, {}, std::nullopt);
    charger.power = Power{supply(20, 3.25), supply(20, 3.25)};
    PortState typec = port(4, {}, std::nullopt);
    typec.power = Power{std::nullopt, supply(5, 3)};
    PortState monitor = port(3, {"DisplayPort"}, gen1);
    monitor.display = Monitor{"DELL U2723QE"};
    monitor.power = Power{supply(20, 4.5), supply(20, 4.5)};
    PortState plain = port(2, {"DisplayPort"}, std::nullopt);
    plain.display = Monitor{};
    PortState dock = port(1, {"CIO"}, tb4, {disk("Extreme Pro SSD", 1e10, {"Projects"})});
    dock.display = Monitor{"LG HDR 4K"};
    dock.dock = Dock{"CalDigit", "TS4", 2, 2e10};
    return {{limited, true, false}, {charger, true, false}, {typec, true, false},
            {monitor, true, false}, {plain, true, false},   {dock, true, true}};
}

std::vector<Kind> verdictKinds(const std::string& side) {
    const std::string loc = side + "-middle";
    const Cable usb2{"480 Mb/s", 4.8e8, 60}, gen1{"5 Gb/s", 5e9, 100};
    auto monitor = [&](std::int64_t n, bool entered, std::optional<Cable> c) {
        PortState p(n, true, "gallery", loc,
                    entered ? std::vector<std::string>{"DisplayPort"} : std::vector<std::string>{},
                    std::move(c));
        p.dpOffered = true;
        p.abilities.displayPort = true;
        if (entered) p.display = Monitor{"DELL U2723QE"};
        return p;
    };
    PortState cable = monitor(6, false, usb2);
    PortState port = monitor(5, false, std::nullopt);
    port.abilities.displayPort = false;
    PortState silent = monitor(4, true, gen1);
    silent.hpd = false;
    PortState off = monitor(3, true, gen1);
    off.hpd = true;
    off.display->off = true;
    auto charger = [&](std::int64_t n, Supply s, Battery b) {
        PortState p(n, true, "gallery", loc);
        p.power = Power{s, s};
        p.battery = std::move(b);
        p.abilities.chargeInW = 100;
        return p;
    };
    PortState held = charger(2, Supply{20, 3.25, 65}, Battery{"Not charging", 80, 80});
    PortState weak = charger(1, Supply{5, 3, 15}, Battery{"Discharging", 45, {}});
    return {{cable, true, false}, {port, true, false}, {silent, true, false},
            {off, true, false},   {held, true, false}, {weak, true, false}};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool dark = args.contains("--dark");
    const int capture = args.indexOf("--capture");
    const QString file = capture > 0 && capture + 1 < args.size() ? args[capture + 1] : QString();

    if (dark) {
        QPalette pal;
        pal.setColor(QPalette::Window, QColor(40, 40, 44));
        pal.setColor(QPalette::WindowText, QColor(245, 245, 247));
        app.setPalette(pal);
    }
    QScreen* primary = app.primaryScreen();
    if (!primary) {
        std::fprintf(stderr, "card-gallery: no screen\n");
        return 1;
    }

    Backdrop backdrop;
    if (!args.contains("--no-backdrop")) {
        backdrop.setGeometry(primary->geometry());
        backdrop.show();
    }

    const QRect g = primary->geometry();
    FixedScreens screens(geom::Screens{
        {geom::Screen{"eDP-1", geom::Rect{0, 0, double(g.width()), double(g.height())}, true}}, 0});
    QtLoop clock;
    // Travel never answers (spinner), Archive ejects, Camera is in use, the
    // disk service is away for Hub.
    std::vector<std::function<void(arb::Result)>> pending;
    EjectFn eject = [&](const std::vector<std::string>& v, std::function<void(arb::Result)> done) {
        if (v == std::vector<std::string>{"Archive"})
            done(arb::Result::Done);
        else if (v == std::vector<std::string>{"Camera"})
            done(arb::Result::Busy);
        else if (!v.empty() && v[0] == "Backup" && v.size() > 2)
            done(arb::Result::Unavailable);
        else
            pending.push_back(std::move(done));
    };
    Overlay left(clock, screens, eject, X11Windows::shared()),
        right(clock, screens, eject, X11Windows::shared());
    for (const auto& [overlay, side] : {std::pair{&left, "left"}, std::pair{&right, "right"}})
        for (const Kind& k : args.contains("--power")      ? powerKinds(side)
                             : args.contains("--verdicts") ? verdictKinds(side)
                                                           : kinds(side))
            overlay->show(k.p, k.settled, 3600, k.interactive);

    // Press eject on the cards that show an ejection.
    for (QWidget* w : QApplication::topLevelWidgets())
        for (Card* c : w->findChildren<Card*>()) {
            const auto v = Card::volumes(c->port());
            if (!v.empty() && (v[0] == "Travel" || v[0] == "Archive" || v[0] == "Camera" ||
                               (v[0] == "Backup" && v.size() > 2)))
                c->eject();
        }

    const int after = args.indexOf("--after");
    const int delay = after > 0 && after + 1 < args.size() ? args[after + 1].toInt() : 1500;
    if (!file.isEmpty()) {
        // The same picture every time, however busy the machine: slides and
        // fades brought to their end, spinners held at their first step, a
        // moment before the capture so that this is what is drawn.
        QTimer::singleShot(delay, &app, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                for (auto* a : w->findChildren<QAbstractAnimation*>()) {
                    if (a->group()) continue; // its group moves it
                    if (a->loopCount() < 0) {
                        a->pause();
                        a->setCurrentTime(0);
                    } else if (a->state() == QAbstractAnimation::Running) {
                        a->setCurrentTime(a->totalDuration());
                    }
                }
        });
        QTimer::singleShot(delay + 300, &app, [&] {
            const int rc = QProcess::execute("import", {"-window", "root", file});
            std::printf("%s %s\n", rc == 0 ? "saved" : "failed to save", qPrintable(file));
            app.exit(rc == 0 ? 0 : 1);
        });
    }
    return app.exec();
}
