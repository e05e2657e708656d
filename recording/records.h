// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <vector>

// Receives what a read of a recording finds, record by record in file order:
// the time, then the values in record order.
class RecordSink
{
public:
    virtual ~RecordSink() = default;
    virtual void addRecord(double time, const double* values, int count) = 0;
};

// Whole records as the recording file holds them: a time, then a fixed
// number of values.
class Records : public RecordSink
{
public:
    explicit Records(int values = 0)
        : m_values(values > 0 ? values : 0)
    {
    }

    int values() const { return m_values; }
    int doubles() const { return m_values + 1; }
    qint64 count() const { return qint64(m_data.size()) / doubles(); }
    bool isEmpty() const { return m_data.empty(); }
    double time(qint64 row) const { return m_data[size_t(row * doubles())]; }
    double value(qint64 row, int k) const { return m_data[size_t(row * doubles() + 1 + k)]; }
    const double* data() const { return m_data.data(); }

    void reserve(qint64 rows) { m_data.reserve(size_t(rows * doubles())); }
    void clear() { m_data.clear(); }
    // Values beyond the record's width are dropped, missing ones are zero.
    void addRecord(double time, const double* values, int count) override
    {
        m_data.push_back(time);
        for (int k = 0; k < m_values; ++k)
            m_data.push_back(k < count ? values[k] : 0.0);
    }

private:
    int m_values;
    std::vector<double> m_data;
};

// How a long read of a recording is shown to the user. The window supplies
// one; tests and batch use need none. A user's cancel reaches the read
// through SwapFile::terminate().
class ReadFeedback
{
public:
    virtual ~ReadFeedback() = default;
    // A load whose progress is known, in percent.
    virtual void loadStarted() = 0;
    virtual void loadProgress(int percent) = 0;
    virtual void loadFinished() = 0;
    // A short read the user waits for.
    virtual void waitStarted() = 0;
    virtual void waitFinished() = 0;
};
