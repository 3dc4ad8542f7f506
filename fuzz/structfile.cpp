// Record files: a data file read line by line (UTF-8 and ANSI record modes) and in fixed
// lengths, its records offered to record types that cut them into fields, then every
// record walked and every field read.
#include "FuzzSupport.h"

#include "EngineModes.h"
#include "Exceptions.h"
#include "StructFile.h"

#include <QFile>

#include <memory>

namespace {
// The widths add up to 46 (8 + 7 + 14 + 10 + 7), the record length that load sets for the
// fixed-length mode. Change the two together, or fixed records no longer line up with the fields.
QStringList definition()
{
    return {QStringLiteral("[CARD]"),
            QStringLiteral("R_01,STRING,8,BAN"),
            QStringLiteral("R_02,STRING,7,serial"),
            QStringLiteral("A_01,NUMBER,14,amount"),
            QStringLiteral("A_02,STRING,10,name"),
            QStringLiteral("A_03,DATE,7,date")};
}

std::unique_ptr<TStructRecord> makeType(bool checkValues)
{
    auto type = std::make_unique<TStructRecord>();
    type->SetCheckFieldValue(checkValues);
    type->BeginLoading();
    type->SetFieldDefineText(definition());
    type->EndLoading();
    return type;
}

// Only AsString has its encoding error caught here, so a field that cannot be decoded still goes
// through the other readers. An exception from one of those ends the whole walk.
void readFields(TStructRecord &type)
{
    for (const auto &field : type.Fields()) {
        try {
            (void)field->AsString();
        } catch (const EEncodingError &) {
        }
        (void)field->BeautifyStr();
        (void)field->AsNumber();
        (void)field->AsFloat();
        (void)field->AsBytes();
        (void)field->ValueMatchDataType();
    }
}

void walk(TStructRecord &type)
{
    int steps = 0;
    // The step limit bounds the time spent on an input of many short records. Last and Prior then
    // run in any case, also when there is no record.
    for (type.First(); !type.Eof() && steps < 200; type.Next(), ++steps)
        readFields(type);
    type.Last();
    type.Prior();
    (void)type.CurrentRecordBytes();
    (void)type.CheckUnique();
    (void)type.ExistErrorDataType();
}

void load(const QString &path, TFileMode mode, int encodingMode, bool overlong)
{
    StructEncodingMode = encodingMode;
    ResetSeparatedRecordDecision();
    // Declared before the record types, so it is destroyed after them: they are given its address
    // below.
    TStructFile file;
    auto numbered = makeType(true);
    auto named = makeType(false);
    auto leaked = makeType(false);
    numbered->SetUnique(QStringLiteral("R_01;R_02"));
    // The emptiness test must come first, as at(0) needs a byte to read. The two filters overlap:
    // a record 12|x passes both.
    numbered->OnRecordFetchBytes = [](TStructRecord *, int, const QByteArray &record, bool &accept) {
        accept = !record.isEmpty() && record.at(0) >= '0' && record.at(0) <= '9';
    };
    named->OnRecordFetchBytes = [](TStructRecord *, int, const QByteArray &record, bool &accept) {
        accept = record.contains('|');
    };
    numbered->SetStructFile(&file);
    named->SetStructFile(&file);
    file.SetLeakedRecord(leaked.get());
    file.SetFileReadMode(mode);
    file.SetFileRecordLength(mode == fmFixedLength ? 46 : 0);
    file.SetDataFileName(path);
    try {
        file.Execute();
        for (TStructRecord *type : {numbered.get(), named.get(), leaked.get()})
            walk(*type);
        // Reached only when Execute and the walks threw nothing. Line length means nothing in the
        // fixed-length mode, hence the test of the mode.
        if (mode == fmReadLine && overlong)
            __builtin_trap(); // a line beyond the bound must be refused
    } catch (const Exception &) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("records.txt"), data, size);
    // Lines are ended by CR LF here.
    const bool overlong = fuzz::longestLine(data, size, true) > (1 << 20) + 1;
    load(path, fmReadLine, 1, overlong);
    load(path, fmReadLine, 2, overlong);
    load(path, fmFixedLength, 1, overlong);
    // The mode is global and outlives this input, so it goes back to 1 whatever the loads above
    // set.
    StructEncodingMode = 1;
    QFile::remove(path);
    return 0;
}
