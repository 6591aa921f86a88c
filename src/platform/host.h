#pragma once
// The host a run talks to (orvane/host.h), a plain one on the standard
// streams, and the log text of the window's log box.
#include <string>
#include <string_view>

#include "orvane/host.h"

namespace orv {

// The host interface is the public one (orvane/host.h): the tracer's
// layers and an embedding program see the same class.
using orvane::Host;
using orvane::PreviewArea;
using orvane::FrameStart;

// A host for programs without one of their own: messages to standard
// error, the rest to the standard streams.
class StreamHost : public Host {
public:
    void log_message(std::string_view m) override;
    void write_stdout(std::string_view t) override;
    void write_stderr(std::string_view t) override;
    void flush_stdout() override;
};

// The log box text: appended message by message and emptied first when it
// has grown past 32000 characters.
class LogText {
public:
    static constexpr size_t LIMIT = 32000;
    void append(std::string_view message) {
        if (text_.size() > LIMIT) text_.clear();
        text_.append(message);
    }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

}  // namespace orv
