#pragma once

#include "records/AppContext.h"

#include "testsupport/ScriptedDialogs.h"

#include <QTemporaryDir>

#include <memory>

// The program's objects over a temporary folder (its bin, config and user
// folders), the dialogs scripted, the settings loaded and the log open in
// its folder. commandLineFile, when given, makes the run unattended; a
// relative name lies in the temporary folder (it is not written).
struct ContextFixture
{
    explicit ContextFixture(const QString &commandLineFile = QString());
    virtual ~ContextFixture();

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<AppContext> context;
};
