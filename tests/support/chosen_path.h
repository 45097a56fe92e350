#pragma once
// A file dialog that answers one path to every save and cancels every open (for binaries that link
// the platform layer).

#include <QString>

#include <optional>
#include <utility>

#include "platform/picker.h"

namespace varnel::test {

class ChosenPath : public platform::FileDialogs {
public:
    explicit ChosenPath(QString path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> openFile(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> saveFile(QString, QString) override { co_return m_path; }
    QCoro::Task<std::optional<QString>> openImage(QString) override { co_return std::nullopt; }

private:
    QString m_path;
};

} // namespace varnel::test
