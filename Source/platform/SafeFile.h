#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <functional>

namespace plat {

// A file written in place of another so that a failure at any point leaves the old file as
// it was: everything goes to a temporary file made exclusively and owner-only beside the
// target (it takes the old file's permissions when there was one), and commit() flushes it
// to disk (unless only atomicity is asked for), renames it over the target and flushes the
// folder. The temporary is removed on
// every failure and when the writer goes away without a commit. Failures raise Exception
// with a text that names the target, the step and the system's cause.
class SafeFileWriter final : public QIODevice
{
public:
    enum class Durability
    {
        Durable,    // commit() flushes the file and its folder to disk
        AtomicOnly, // for a program's own temporaries: put in place whole, left to the system to flush
    };
    // Makes the temporary file and opens the device for reading and writing; raises when
    // the temporary cannot be made.
    explicit SafeFileWriter(const QString &target, Durability durability = Durability::Durable);
    ~SafeFileWriter() override;
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    // Puts what was written in place of the target. A write that failed before makes the
    // commit fail with that write's cause; after a failure the target is unchanged (unless
    // only the flush of the folder failed: the new file is then in place but may not yet be
    // on disk) and the temporary is gone.
    void commit();
    // Writes all of data or raises the cause (the temporary is then gone).
    void writeOrRaise(QByteArrayView data);
    // Whether a write failed (commit() then raises its cause).
    bool failed() const { return !m_failure.isEmpty(); }
    bool resize(qint64 newSize);
    QString fileName() const { return m_target; }
    QString temporaryName() const;

    bool isSequential() const override { return false; }
    qint64 size() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    [[noreturn]] void fail(const char *what, int err);
    void discard() noexcept;

    QString m_target;
    QByteArray m_tmp; // encoded path of the temporary
    int m_fd = -1;
    QString m_failure; // why a write failed
    bool m_committed = false;
    Durability m_durability = Durability::Durable;
};

// Replaces path with data through a SafeFileWriter.
void writeFileSafely(const QString &path, const QByteArray &data);
// Appends data to the file, creating it owner-only; false when it could not be written whole.
bool appendToFile(const QString &path, const QByteArray &data);

// Whether a file name is a safe write's temporary ("." + the target's name + ".zvsave-" and
// six letters or digits): what a run that was killed while it saved leaves beside the target.
bool isSafeWriteTemporary(const QString &fileName);

// The steps of a safe write, in the order they run.
enum class SafeWriteStep
{
    Create,     // the temporary file
    Write,      // each write into it
    Flush,      // to disk
    Close,      // the temporary file
    Rename,     // over the target
    FlushFolder // the target's folder, to disk
};
// Test seam: asked before each step of every safe write; a result other than 0 makes that
// step fail with the result as its error number. Empty: no step fails on purpose.
using SafeWriteFault = std::function<int(SafeWriteStep step)>;
void setSafeWriteFault(SafeWriteFault fault);

} // namespace plat
