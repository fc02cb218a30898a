#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace Lirvo {

// A one-shot timer of the UI thread: start() (re)starts it so that it fires once, `interval` from now;
// stop() cancels a pending shot. The window's settling objects take it by reference, so their rules
// can be driven by a timer the test fires by hand.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void setTimeout(std::function<void()> handler) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// The real one, on Qt's event loop of the thread that makes it.
class QtOneShotTimer final : public OneShotTimer {
public:
    explicit QtOneShotTimer(std::chrono::milliseconds interval)
    {
        timer.setSingleShot(true);
        // A coarse timer may fire up to 5% early; a settling delay is a promise to wait that long.
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(interval);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            if (handler)
                handler();
        });
    }
    void setTimeout(std::function<void()> h) override { handler = std::move(h); }
    void start() override { timer.start(); }
    void stop() override { timer.stop(); }
    bool isActive() const override { return timer.isActive(); }

private:
    QTimer timer;
    std::function<void()> handler;
};

} // namespace Lirvo
