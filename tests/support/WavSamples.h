#pragma once

#include <QFile>
#include <QtEndian>

#include <vector>

// The samples of a 16-bit mono WAV with the plain 44-byte header (as the service's sound maker
// writes them), as floats in [-1, 1); empty when it cannot be read.
inline std::vector<float> wavSamples(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll().mid(44);
    std::vector<float> out(size_t(bytes.size() / 2));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint16>(bytes.constData() + i * 2) / 32768.0f;
    return out;
}
