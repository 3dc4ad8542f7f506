// Profile (INI) files: every section and key read as text, number and flag, a key written
// and the file composed again.
#include "FuzzSupport.h"

#include "Exceptions.h"
#include "IniFile.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("Upload.Ini"), data, size);
    try {
        plat::IniFile ini(path);
        const QStringList sections = ini.readSections();
        for (const QString &section : sections) {
            if (!ini.sectionExists(section))
                __builtin_trap(); // a listed section must be found
            // Each lookup scans its section: a few keys per section, not all of them.
            const auto values = ini.readSectionValues(section);
            if (values.size() != ini.readSection(section).size())
                __builtin_trap();
            for (const auto &[key, value] : values.mid(0, 50)) {
                if (ini.readString(section, key) != value)
                    __builtin_trap(); // the first of equal keys counts, in both readings
                (void)ini.readRawString(section, key);
                (void)ini.readInteger(section, key, -1);
                (void)ini.readBool(section, key, false);
            }
        }
        (void)ini.toBytes();
        try {
            ini.writeString(sections.value(0, QStringLiteral("Upload")), QStringLiteral("Key"),
                            QStringLiteral("值"));
            ini.deleteKey(sections.value(1), QStringLiteral("x"));
            ini.eraseSection(sections.value(2));
            (void)ini.toBytes();
        } catch (const Exception &) {
        }
    } catch (const Exception &) {
    }
    QFile::remove(path);
    return 0;
}
