// The system clipboard, for the texts a page offers to copy (the member import template).
#pragma once

#include <QString>

#include <memory>

namespace kelmar::platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
};

class QtClipboard final : public Clipboard {
public:
    void setText(const QString &text) override;
};

Clipboard &clipboard();
std::unique_ptr<Clipboard> replaceClipboard(std::unique_ptr<Clipboard> next);

} // namespace kelmar::platform
