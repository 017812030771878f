#pragma once

#include "core/platform.h"

#include <QTemporaryDir>

namespace quillon::bench {

// A documents folder of its own for one benchmark run, removed afterwards.
class TempDocuments : public DocumentsFolder {
public:
    QString path() const override { return _dir.path(); }

private:
    QTemporaryDir _dir;
};

}  // namespace quillon::bench
