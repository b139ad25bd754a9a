/*
 * Checks which alerts sound under each AlertMode, how a missing device or file is handled, and
 * what form the shipped wave files have. Before each test, init makes a temporary folder with
 * three stub files and an open log. The alert tests run AlertSounds over the counting backend and
 * compare the PlayLog, or the text of the log file, with what they expect. The tests of shipped
 * files read from VARDECK_BIN_DIR instead, and one of them uses the real QtSoundPlayer.
 */
#include "CountingSoundPlayer.h"

#include "messaging/AlertSounds.h"
#include "messaging/QtSoundPlayer.h"

#include "foundation/KestalResource.h"
#include "records/AppContext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {
// A file that cannot be opened reads as empty text, so a search for a log line then counts 0.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

class tst_AlertSounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void alerts_followAlertMode_data();
    void alerts_followAlertMode();
    void noSoundDevice_playsNothingAndSaysSoOnce();
    void missingFile_silencesOnlyItsAlert();
    void beforeLoading_nothingPlays();
    void shippedSounds_areShortMonoPcm_data();
    void shippedSounds_areShortMonoPcm();
    void shippedSounds_areDistinct();
    void qtPlayer_acceptsShippedFilesOnly();

private:
    // Reads the file from disk at each call, so it sees what has been written up to that moment.
    QString logText() const { return readText(m_context->log().Filename()); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppContext> m_context;
    QString m_soundFolder;
};

void tst_AlertSounds::initTestCase()
{
    SetStringTable({{100, "en"}});
}

void tst_AlertSounds::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(m_dir->filePath("bin")));
    m_context = std::make_unique<AppContext>(
        AppContext::Folders{m_dir->filePath("bin"), m_dir->filePath("config"), m_dir->filePath("user")});
    m_context->log().OpenLog(m_dir->path());
    m_soundFolder = m_dir->filePath("bin");
    for (const char *name : {"sms.wav", "ring.wav", "cmd.wav"}) {
        QFile file(m_soundFolder + u'/' + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Four bytes are enough, because the counting player asks only whether the file exists and
        // does not read it.
        file.write("RIFF");
    }
}

void tst_AlertSounds::cleanup()
{
    // The context goes before the folder, since its open log file lies inside the directory that
    // m_dir deletes.
    m_context.reset();
    m_dir.reset();
}

void tst_AlertSounds::alerts_followAlertMode_data()
{
    QTest::addColumn<SoundAlerts>("alertMode");
    // The expected names follow the order in which the test asks for the alerts: message, ring,
    // command.
    QTest::addColumn<QStringList>("played");

    // The command alert sounds in every mode.
    QTest::newRow("never") << SoundAlerts::Never << QStringList{"cmd.wav"};
    QTest::newRow("received messages only")
        << SoundAlerts::ReceivedMessages << QStringList{"sms.wav", "cmd.wav"};
    QTest::newRow("incoming calls only") << SoundAlerts::IncomingCalls << QStringList{"ring.wav", "cmd.wav"};
    QTest::newRow("always") << SoundAlerts::Always << QStringList{"sms.wav", "ring.wav", "cmd.wav"};
}

void tst_AlertSounds::alerts_followAlertMode()
{
    QFETCH(SoundAlerts, alertMode);
    QFETCH(QStringList, played);

    PlayLog plays;
    m_context->settings().AlertMode = alertMode;
    AlertSounds sounds(m_context->settings(), m_context->log(), m_soundFolder, countingBackend(plays));
    sounds.LoadAlertSounds();
    // The same three loads are expected in every mode, so the mode must take effect when an alert
    // is played, not when it is loaded.
    QCOMPARE(plays.loaded, (QStringList{"sms.wav", "ring.wav", "cmd.wav"}));

    sounds.PlaySmsAlert();
    sounds.PlayRingAlert();
    sounds.PlayCommandAlert();
    QCOMPARE(plays.played, played);
}

void tst_AlertSounds::noSoundDevice_playsNothingAndSaysSoOnce()
{
    PlayLog plays;
    m_context->settings().AlertMode = SoundAlerts::Always;
    AlertSounds sounds(m_context->settings(), m_context->log(), m_soundFolder, countingBackend(plays, false));
    sounds.LoadAlertSounds();
    // The second load is deliberate: it must not repeat the log line about the missing device.
    sounds.LoadAlertSounds();
    for (int i = 0; i < 3; ++i) {
        sounds.PlaySmsAlert();
        sounds.PlayRingAlert();
        sounds.PlayCommandAlert();
    }

    // Without a device the backend's factory must not be called at all, not merely produce silent
    // players.
    QCOMPARE(plays.created, 0);
    QVERIFY(plays.played.isEmpty());
    // One line in total, after two loads and nine requests to play.
    QCOMPARE(logText().count("No sound device"), 1);
}

void tst_AlertSounds::missingFile_silencesOnlyItsAlert()
{
    // Removed before LoadAlertSounds, so the failure is met while loading; the other two stubs
    // stay in place.
    QVERIFY(QFile::remove(m_soundFolder + "/ring.wav"));
    PlayLog plays;
    m_context->settings().AlertMode = SoundAlerts::Always;
    AlertSounds sounds(m_context->settings(), m_context->log(), m_soundFolder, countingBackend(plays));
    sounds.LoadAlertSounds();
    sounds.PlaySmsAlert();
    sounds.PlayRingAlert();
    sounds.PlayCommandAlert();

    QCOMPARE(plays.played, (QStringList{"sms.wav", "cmd.wav"}));
    // The line is found by the full path of the file, and the later ring request must not add
    // another.
    QCOMPARE(logText().count(m_soundFolder + "/ring.wav"), 1);
}

void tst_AlertSounds::beforeLoading_nothingPlays()
{
    PlayLog plays;
    // This mode permits all three alerts, so silence here can only come from the missing load.
    m_context->settings().AlertMode = SoundAlerts::Always;
    AlertSounds sounds(m_context->settings(), m_context->log(), m_soundFolder, countingBackend(plays));
    sounds.PlaySmsAlert();
    sounds.PlayRingAlert();
    sounds.PlayCommandAlert();
    QVERIFY(plays.played.isEmpty());
}

void tst_AlertSounds::shippedSounds_areShortMonoPcm_data()
{
    QTest::addColumn<QString>("file");
    // The macro must expand to a string literal, as it is joined to the slash at compile time.
    for (const char *name : {"sms.wav", "ring.wav", "cmd.wav"})
        QTest::newRow(name) << QStringLiteral(VARDECK_BIN_DIR "/") + QLatin1String(name);
}

void tst_AlertSounds::shippedSounds_areShortMonoPcm()
{
    QFETCH(QString, file);
    QFile in(file);
    QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(file + " is not beside the program"));
    const QByteArray bytes = in.readAll();
    // A plain PCM wave file has 44 bytes of headers, so anything longer holds samples as well.
    QVERIFY(bytes.size() > 44);
    QVERIFY(bytes.size() < 64 * 1024);
    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
    // Bytes 4 to 7 hold the RIFF size and are skipped.
    QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    QCOMPARE(u16(20), quint16(1)); // PCM
    QCOMPARE(u16(22), quint16(1)); // mono
    // 16 bits per sample, which the duration below relies on.
    QCOMPARE(u16(34), quint16(16));
    // The data chunk must follow the 16-byte format block directly (20 + 16 = 36); an extra chunk
    // between them fails here.
    QCOMPARE(bytes.mid(36, 4), QByteArray("data"));
    const quint32 rate = u32(24);
    const quint32 dataBytes = u32(40);
    // The samples must run to the end of the file, with no chunk after them.
    QCOMPARE(qsizetype(44 + dataBytes), bytes.size());
    // Two bytes per mono sample: 22050 data bytes at 22050 Hz give 0.5 s, within the limits.
    const double seconds = double(dataBytes) / (2.0 * rate);
    QVERIFY2(seconds > 0.1 && seconds < 1.0, qPrintable(QString::number(seconds)));
}

void tst_AlertSounds::shippedSounds_areDistinct()
{
    // Equal contents collapse into one entry, so two identical files would leave a size of 2.
    QSet<QByteArray> contents;
    for (const char *name : {"sms.wav", "ring.wav", "cmd.wav"}) {
        QFile in(QStringLiteral(VARDECK_BIN_DIR "/") + QLatin1String(name));
        QVERIFY(in.open(QIODevice::ReadOnly));
        contents.insert(in.readAll());
    }
    QCOMPARE(contents.size(), 3);
}

void tst_AlertSounds::qtPlayer_acceptsShippedFilesOnly()
{
    QtSoundPlayer player;
    QVERIFY(player.Load(QStringLiteral(VARDECK_BIN_DIR "/sms.wav")));
    QVERIFY(!player.Load(m_dir->filePath("absent.wav")));
    // Playing must be harmless with or without a sound device.
    player.Play();
}

// Runs the tests under a QCoreApplication, so they need no windowing platform.
QTEST_GUILESS_MAIN(tst_AlertSounds)
#include "tst_alertsounds.moc"
