#pragma once
// The names a file of the client's own is kept aside under, all taken: what earlier launches leave
// when each of them kept something aside there. What is then met at the file's path can be neither
// used nor moved out of the way. Header-only: the screen rig seeds a home with it too.

#include <QFile>
#include <QString>

namespace varnel::test {

// Takes `aside` and `aside`.1 to `aside`.99 (every name moveAside tries) with small files; false when
// one could not be made.
inline bool takeEveryAsideName(const QString& aside) {
    for (int i = 0; i < 100; ++i) {
        QFile file(aside + (i == 0 ? QString() : u'.' + QString::number(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write("taken") != 5) {
            return false;
        }
    }
    return true;
}

} // namespace varnel::test
