#pragma once

#include "DataParsing.h"

#include <QString>

// The small part of a data set that the rule validator and the data controls use: named
// fields with their description and the current record's value, and a cursor that walks
// from the first record to the end. Record numbers count from 1.

class TRecordSetField
{
public:
    virtual ~TRecordSetField() = default;
    virtual QString FieldName() const = 0;
    virtual QString DisplayLabel() const = 0;
    virtual TFieldType DataType() const = 0;
    virtual int Size() const = 0;
    // The current record's value as text.
    virtual QString AsString() const = 0;
    // The label, or the name when there is none.
    QString DisplayName() const
    {
        const QString label = DisplayLabel();
        return label.isEmpty() ? FieldName() : label;
    }
};

class TRecordSet
{
public:
    virtual ~TRecordSet() = default;
    virtual QString Name() const = 0;
    virtual int FieldCount() const = 0;
    // Owned by the record set; nullptr outside 0 <= Index < FieldCount.
    virtual TRecordSetField *Fields(int Index) const = 0;
    // The field of that name compared without regard to case; nullptr when there is none.
    virtual TRecordSetField *FindField(const QString &FieldName) const
    {
        for (int i = 0; i < FieldCount(); ++i) {
            TRecordSetField *field = Fields(i);
            if (field && field->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0)
                return field;
        }
        return nullptr;
    }
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual int RecNo() const = 0;
};
