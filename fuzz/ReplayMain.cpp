// Replays every file of the given corpus folders (or the given files) through the harness,
// for the ordinary test run; hidden files and folders count too. An input that takes longer
// than the fuzzing runs allow fails the replay, so that a mended hang stays mended, and so
// does a corpus that is missing or holds no input, which would otherwise pass untested.
#include "FuzzSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {
// The -timeout of scripts/fuzz.
constexpr qint64 kTimeoutMs = 25000;

bool replay(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    const QByteArray data = file.readAll();
    QElapsedTimer timer;
    timer.start();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    if (timer.elapsed() > kTimeoutMs) {
        std::fprintf(stderr, "%s took %lld ms, more than %lld\n", qPrintable(path), qint64(timer.elapsed()),
                     kTimeoutMs);
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR|FILE...\n", argv[0]);
        return 2;
    }
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const QFileInfo info(arg);
        if (info.isFile()) {
            if (!replay(arg))
                return 1;
            ++count;
            continue;
        }
        if (!info.isDir()) {
            std::fprintf(stderr, "no corpus at %s\n", qPrintable(arg));
            return 1;
        }
        int inFolder = 0;
        QDirIterator it(arg, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (!replay(it.next()))
                return 1;
            ++inFolder;
        }
        if (inFolder == 0) {
            std::fprintf(stderr, "the corpus %s holds no input\n", qPrintable(arg));
            return 1;
        }
        count += inFolder;
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}
