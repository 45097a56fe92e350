#pragma once
// An executable about to be handed to the elevated helper service, held so that the bytes that were
// hashed are the bytes the helper starts: on Windows a handle that lets other processes only read the
// file (no writing, replacing or deleting) until it is released; elsewhere, where there is no helper
// service, only the hash.

#include <QString>

#include <optional>

namespace varnel {

class PinnedFile {
public:
    explicit PinnedFile(const QString& path);
    ~PinnedFile();
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;

    // SHA-256 of the bytes read through the held handle (lower-case hex); none when the file cannot
    // be opened or read.
    const std::optional<QString>& sha256() const { return m_digest; }

private:
    void* m_handle = nullptr;
    std::optional<QString> m_digest;
};

} // namespace varnel
