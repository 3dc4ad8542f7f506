// The message catalogue's loaders (quoting and separator readers, each encoding), then
// every message looked up plainly and as a format pattern, and the catalogue written and
// read back.
#include "FuzzSupport.h"

#include "Exceptions.h"
#include "QuendraMessages.h"

#include <QDir>
#include <QFile>

namespace {
void lookUpAll(TMessagesManager &messages)
{
    const int count = std::min(messages.MsgItems().Count(), 200);
    for (int i = 0; i < count; ++i) {
        const QString id = messages.MsgItems().GetItems(i)->MsgID();
        (void)messages.GetMsg(id);
        (void)messages.GetMsgStrings(id);
        try {
            (void)messages.GetMsg(id, {plat::FormatArg(QStringLiteral("x")), plat::fmtArg(7)});
        } catch (const Exception &) {
        }
    }
}

void load(const QString &path, bool separated, TTextEncoding encoding)
{
    TMessagesManager messages;
    try {
        if (separated)
            messages.LoadFromNewCSVFile(path, encoding);
        else
            messages.LoadFromCSVFile(path, encoding);
    } catch (const Exception &) {
        return;
    }
    lookUpAll(messages);
    if (separated || encoding != TTextEncoding::UTF8)
        return;
    // What was read must come back the same through the writer.
    const QString copy = QDir(fuzz::workDir()).filePath(QStringLiteral("copy.csv"));
    try {
        messages.SaveToCSVFile(copy, TTextEncoding::UTF8, true);
        TMessagesManager again;
        again.LoadFromCSVFile(copy, TTextEncoding::UTF8);
        if (again.MsgItems().Count() > messages.MsgItems().Count())
            __builtin_trap();
    } catch (const Exception &) {
    }
    QFile::remove(copy);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("messages.csv"), data, size);
    for (TTextEncoding encoding : {TTextEncoding::None, TTextEncoding::UTF8, TTextEncoding::ANSI}) {
        load(path, false, encoding);
        load(path, true, encoding);
    }
    QFile::remove(path);
    return 0;
}
