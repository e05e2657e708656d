// SPDX-License-Identifier: GPL-3.0-or-later
// The downloader against a real HTTPS server on loopback.
#include "support/httpsserver.h"
#include "updates/downloader.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Framing = HttpsServer::Framing;
using Route = HttpsServer::Route;

// Lets Route and Framing be used as QTest data columns.
Q_DECLARE_METATYPE(Route)
Q_DECLARE_METATYPE(Framing)

namespace {
// A complete information document used by several tests; its LINK value is only ever read as text.
const QByteArray kInfo = "<?xml version=\"1.0\"?><update><VERSION>2.0.1</VERSION>"
                         "<INFO>Faster start</INFO><LINK>https://127.0.0.1/fw.bin</LINK></update>";
// Exact messages that Downloader must report as error() and info().
const QString kUnreadable = QStringLiteral("The update information could not be read.");
const QString kTooLarge = QStringLiteral("The download is larger than expected and was stopped.");
const QString kTooLong = QStringLiteral("The download took too long and was stopped.");
const QString kNotHttps = QStringLiteral("The address is not secure (https) and was not used.");

// levels elements, each inside the one before, with a version at the second.
QByteArray nested(int levels)
{
    // nested(32) gives <update> plus 31 <a> elements, which is 32 levels; nested(33) goes one
    // level past the 32 that are accepted.
    return "<update><VERSION>9.9.9</VERSION>" + QByteArray("<a>").repeated(levels - 1)
           + QByteArray("</a>").repeated(levels - 1) + "</update>";
}

// Small enough that every limit is reached at once on loopback.
Downloader::Limits testLimits()
{
    // infoBytes of 4096 is below the 20000-byte bodies used later; the file limit of 8192 is above
    // the 5000-byte image but below 20000; the stall limit of 500 ms is well above the 50 ms drip
    // interval.
    Downloader::Limits limits;
    limits.infoBytes = 4096;
    limits.fileBytes = 8192;
    limits.infoTimeoutMs = 1500;
    limits.fileTimeoutMs = 1500;
    limits.stallTimeoutMs = 500;
    return limits;
}
} // namespace

// Runs Downloader against one HttpsServer that is shared by all tests; each test sets the routes
// it needs.
class TestDownloader : public QObject
{
    Q_OBJECT

private:
    // The server is given this directory's path when it starts.
    QTemporaryDir m_dir;
    // Routes set by an earlier test may still be there, so each test sets every path it requests.
    HttpsServer m_server;

    // A downloader that trusts the test server's certificate, and only that.
    std::unique_ptr<Downloader> trustingDownloader()
    {
        auto downloader = std::make_unique<Downloader>();
        // Only this certificate is added; a Downloader built without it fails against the server,
        // as the "certificate not trusted" row shows.
        downloader->addCaCertificates({m_server.certificate()});
        return downloader;
    }

    // Fetches path as information and waits for the answer.
    void fetchInfo(Downloader& downloader, const QString& path)
    {
        // The spy is made before the request starts so an early completion is not missed; the
        // count of exactly one rules out a second completion.
        QSignalSpy done(&downloader, &Downloader::downloadInfoComplete);
        downloader.startDownloadInfo(m_server.url(path));
        QVERIFY(done.wait(20000));
        QCOMPARE(done.count(), 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_server.start(m_dir.path()), "no loopback HTTPS server (openssl missing?)");
    }

    void init()
    {
        // Any warning fails the test unless the test has declared it with ignoreMessage.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    void readsInformationDocument_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("link");
        QTest::newRow("full") << kInfo << "2.0.1" << "Faster start" << "https://127.0.0.1/fw.bin";
        // With no INFO, info falls back to "Version info:"; with no LINK, the link is empty.
        QTest::newRow("no INFO") << QByteArray("<r><VERSION>1.0.10</VERSION><OTHER>x</OTHER></r>")
                                 << "1.0.10" << "Version info:" << "";
        // Any root element is accepted, and when an element repeats the later one wins, so the
        // link is l2.
        QTest::newRow("any root, order kept") << QByteArray("<a><LINK>l1</LINK><LINK>l2</LINK><INFO>i</INFO></a>")
                                              << "" << "i" << "l2";
        // The text of an element includes the text of the elements inside it, so a, b and c become
        // "abc".
        QTest::newRow("text of nested elements") << QByteArray("<r><INFO>a<b>b<c>c</c></b></INFO></r>")
                                                 << "" << "abc" << "";
        QTest::newRow("32 levels") << nested(32) << "9.9.9" << "Version info:" << "";
    }

    void readsInformationDocument()
    {
        QFETCH(QByteArray, body);
        m_server.setRoute(QStringLiteral("/info"), {body});
        auto downloader = trustingDownloader();
        fetchInfo(*downloader, QStringLiteral("/info"));
        QVERIFY(downloader->error().isEmpty());
        QTEST(downloader->version(), "version");
        QTEST(downloader->info(), "info");
        QTEST(downloader->downloadLink(), "link");
        // After completing, the downloader is back in kIdle.
        QCOMPARE(downloader->state(), Downloader::kIdle);
    }

    // An answer that is no information document fails the check and leaves
    // nothing of an earlier answer behind.
    void unreadableInformationFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        QTest::newRow("cut short") << QByteArray("<update><VERSION>9.9.9</VERSION>") << "line 1";
        QTest::newRow("33 levels") << nested(33) << "nested deeper than 32 levels";
        // Parsed without recursion, it is refused at the 33rd level.
        QTest::newRow("100 000 levels") << nested(100000) << "nested deeper than 32 levels";
        // A document that declares entities is refused, even though these expand to very little.
        QTest::newRow("entity declarations")
            << QByteArray("<!DOCTYPE r [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                          "<r><VERSION>&b;</VERSION></r>")
            << "declarations are not taken";
    }

    void unreadableInformationFails()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        // The good answer is fetched first so the test can show that a failure clears values from
        // an earlier answer.
        m_server.setRoute(QStringLiteral("/good"), {kInfo});
        m_server.setRoute(QStringLiteral("/bad"), {body});
        auto downloader = trustingDownloader();
        fetchInfo(*downloader, QStringLiteral("/good"));
        QCOMPARE(downloader->failure(), Downloader::kNoFailure);
        // The expected warning must start with "Wrong XML content: " and contain the escaped text
        // given for the row.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Wrong XML content: .*") + QRegularExpression::escape(logged)));
        fetchInfo(*downloader, QStringLiteral("/bad"));
        QCOMPARE(downloader->error(), kUnreadable);
        QCOMPARE(downloader->failure(), Downloader::kUnreadableAnswer);
        QCOMPARE(downloader->info(), kUnreadable);
        QCOMPARE(downloader->version(), QString());
        QVERIFY(!downloader->hasDownloadLink());
    }

    // Every failure still completes, with the error as info and no link left.
    void networkErrorsComplete_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("serverUp");
        QTest::newRow("certificate not trusted") << false << true;
        QTest::newRow("connection refused") << true << false;
    }

    void networkErrorsComplete()
    {
        QFETCH(bool, trusted);
        QFETCH(bool, serverUp);
        m_server.setRoute(QStringLiteral("/info"), {kInfo});
        // A second server is started and then closed, so its port refuses connections; the URL is
        // made before the close.
        HttpsServer down;
        QVERIFY(down.listen(QHostAddress::LocalHost));
        const QUrl url = serverUp ? m_server.url(QStringLiteral("/info")) : down.url(QStringLiteral("/info"));
        down.close();

        auto downloader = trusted ? trustingDownloader() : std::make_unique<Downloader>();
        // The link is filled in before the request so the test can show that the failure clears
        // it.
        downloader->parse(kInfo); // a link from an earlier answer
        QVERIFY(downloader->hasDownloadLink());
        QSignalSpy done(downloader.get(), &Downloader::downloadInfoComplete);
        downloader->startDownloadInfo(url);
        QVERIFY(done.wait(20000));
        QVERIFY(!downloader->error().isEmpty());
        // Both untrusted and refused connections are reported as kNoAnswer, and info repeats the
        // error.
        QCOMPARE(downloader->failure(), Downloader::kNoAnswer);
        QCOMPARE(downloader->info(), downloader->error());
        QVERIFY(!downloader->hasDownloadLink());
    }

    void htmlAnswerToFirmwareRequest()
    {
        m_server.setRoute(QStringLiteral("/info"),
                          {"<r><VERSION>2.0.1</VERSION><LINK>" + m_server.url(QStringLiteral("/fw.bin")).toEncoded() + "</LINK></r>"});
        // The file route answers with an HTML page, which must be refused as kUnreadableAnswer
        // rather than taken as firmware.
        m_server.setRoute(QStringLiteral("/fw.bin"), {"<!DOCTYPE html><html><body>gone</body></html>", "text/html"});
        auto downloader = trustingDownloader();
        fetchInfo(*downloader, QStringLiteral("/info"));
        QSignalSpy done(downloader.get(), &Downloader::downloadFileComplete);
        downloader->startDownloadFw();
        QVERIFY(done.wait(20000));
        QCOMPARE(downloader->error(), QStringLiteral("Server does not have firmware file."));
        QCOMPARE(downloader->failure(), Downloader::kUnreadableAnswer);
        QCOMPARE(downloader->info(), downloader->error());
    }

    void firmwareFileArrivesWithProgress_data()
    {
        QTest::addColumn<Framing>("framing");
        QTest::newRow("stated length") << Framing::Length;
        QTest::newRow("chunked") << Framing::Chunked;
    }

    void firmwareFileArrivesWithProgress()
    {
        QFETCH(Framing, framing);
        // A 5000-byte image, below the default file limit, sent once with a stated length and once
        // chunked.
        const QByteArray image(5000, '\x5a');
        m_server.setRoute(QStringLiteral("/info"),
                          {"<r><LINK>" + m_server.url(QStringLiteral("/fw.bin")).toEncoded() + "</LINK></r>"});
        Route file{image, "application/octet-stream"};
        file.framing = framing;
        m_server.setRoute(QStringLiteral("/fw.bin"), file);
        auto downloader = trustingDownloader();
        fetchInfo(*downloader, QStringLiteral("/info"));
        QSignalSpy done(downloader.get(), &Downloader::downloadFileComplete);
        QSignalSpy progress(downloader.get(), &Downloader::progress);
        downloader->startDownloadFw();
        QVERIFY(done.wait(20000));
        QVERIFY(downloader->error().isEmpty());
        QCOMPARE(downloader->file(), image);
        QVERIFY(!progress.isEmpty());
        // The last progress signal reports the whole size as its first argument.
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(image.size()));
    }

    // Whatever the server does, a request ends within its limits with a
    // reason, completes once, and the next request is served.
    void everyRequestEnds_data()
    {
        QTest::addColumn<bool>("file");
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("error"); // empty: the network's own text
        QTest::addColumn<QString>("logged");
        const QByteArray big(20000, 'x');
        // Without a stated length, so only time ends them.
        Route never{"<r>", "application/xml", 200, true, Framing::Close};
        Route drip{QByteArray(100000, ' '), "application/xml", 200, false, Framing::Close};
        drip.dripMs = 50; // keeps the stall watchdog quiet
        // 20000 bytes, more than infoBytes and fileBytes, sent once with a length and once without
        // one.
        Route bigStated{big};
        Route bigUnstated{big};
        bigUnstated.framing = Framing::Close;
        Route toHttp{QByteArray(), "text/html", 302};
        // A 302 that points to the same server over plain http; the error is the network's own
        // text and nothing is logged.
        toHttp.location = m_server.url(QStringLiteral("/x")).toEncoded().replace("https:", "http:");
        const QString https = QStringLiteral("https");
        const QString http = QStringLiteral("http");
        const QString stopped = QStringLiteral("download stopped");
        const QString refused = QStringLiteral("not https");

        QTest::newRow("information never ends") << false << never << https << kTooLong << stopped;
        QTest::newRow("information drips") << false << drip << https << kTooLong << stopped;
        QTest::newRow("information too large, stated") << false << bigStated << https << kTooLarge << stopped;
        QTest::newRow("information too large, unstated") << false << bigUnstated << https << kTooLarge << stopped;
        QTest::newRow("information redirected to http") << false << toHttp << https << "" << "";
        // A plain http address is refused before any request, with kNotHttps and a "not https"
        // log.
        QTest::newRow("information from http") << false << Route{kInfo} << http << kNotHttps << refused;

        // Sends 700 bytes and then nothing more, which goes past the 500 ms stall limit.
        Route stall{QByteArray(700, 'x'), "application/octet-stream", 200, true, Framing::Close};
        Route fileDrip{QByteArray(100000, 'x'), "application/octet-stream", 200, false, Framing::Close};
        fileDrip.dripMs = 50;
        Route shortStated{QByteArray(700, 'x'), "application/octet-stream"};
        // Framing::Short states a length that the body does not reach; the error is the network's
        // own text.
        shortStated.framing = Framing::Short;
        Route shortUnstated{QByteArray(700, 'x'), "application/octet-stream"};
        shortUnstated.framing = Framing::Close;
        const QString incomplete = QStringLiteral("The firmware file arrived incomplete.");
        QTest::newRow("file stalls") << true << stall << https << "The download stalled and was stopped." << stopped;
        QTest::newRow("file drips") << true << fileDrip << https << kTooLong << stopped;
        QTest::newRow("file too large") << true << Route{big, "application/octet-stream"} << https << kTooLarge << stopped;
        QTest::newRow("file cut short, length stated") << true << shortStated << https << "" << "";
        // Without a stated length, 700 bytes followed by a close must still be reported as
        // incomplete.
        QTest::newRow("file without length") << true << shortUnstated << https << incomplete << "";
        QTest::newRow("file redirected to http") << true << toHttp << https << "" << "";
        QTest::newRow("file from http") << true << Route{kInfo} << http << kNotHttps << refused;
    }

    void everyRequestEnds()
    {
        QFETCH(bool, file);
        QFETCH(Route, route);
        QFETCH(QString, scheme);
        QFETCH(QString, error);
        QFETCH(QString, logged);
        m_server.setRoute(QStringLiteral("/answer"), route);
        m_server.setRoute(QStringLiteral("/good"), {kInfo});
        QUrl url = m_server.url(QStringLiteral("/answer"));
        // Only the scheme changes, so the http rows use the same host, port and path.
        url.setScheme(scheme);
        auto downloader = trustingDownloader();
        downloader->setLimits(testLimits());
        // A warning is allowed only where the row names one, so failOnWarning catches any other.
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));

        QString errorAtCompletion;
        const auto completed = file ? &Downloader::downloadFileComplete : &Downloader::downloadInfoComplete;
        // Connected before the spy, so this records the error at the moment of completion, before
        // later calls could change it.
        connect(downloader.get(), completed, this, [&] { errorAtCompletion = downloader->error(); });
        QSignalSpy done(downloader.get(), completed);
        if (file) {
            // The file link comes from a parsed document, so startDownloadFw is given the URL
            // under test.
            downloader->parse("<r><LINK>" + url.toEncoded() + "</LINK></r>");
            downloader->startDownloadFw();
        } else {
            downloader->startDownloadInfo(url);
        }
        QVERIFY(done.wait(20000));
        QVERIFY(!errorAtCompletion.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(errorAtCompletion, error);
        QCOMPARE(downloader->error(), errorAtCompletion);
        QCOMPARE(downloader->info(), errorAtCompletion);
        // A failed request leaves no file and no link behind.
        QVERIFY(downloader->file().isEmpty());
        QVERIFY(!downloader->hasDownloadLink());

        // The same downloader must serve a fresh request after the failure.
        fetchInfo(*downloader, QStringLiteral("/good"));
        QCOMPARE(downloader->version(), QStringLiteral("2.0.1"));
        // For file rows the spy watches file completion, which fetchInfo does not emit, so the
        // count stays at one; for information rows fetchInfo adds the second, and a late
        // completion from the failed request would make it higher.
        QCOMPARE(done.count(), file ? 1 : 2); // no late second completion
    }

    void oneRequestAtATime()
    {
        m_server.setRoute(QStringLiteral("/first"), {kInfo});
        m_server.setRoute(QStringLiteral("/second"), {"<r><VERSION>3.0.0</VERSION></r>"});
        auto downloader = trustingDownloader();
        const int before = m_server.requests().size();
        QSignalSpy done(downloader.get(), &Downloader::downloadInfoComplete);
        downloader->startDownloadInfo(m_server.url(QStringLiteral("/first")));
        // Both of these calls come while the first request is running and must be ignored.
        downloader->startDownloadInfo(m_server.url(QStringLiteral("/second")));
        downloader->startDownloadFw();
        QVERIFY(done.wait(20000));
        // The extra wait gives any late completion from the ignored calls time to arrive.
        QTest::qWait(300);
        QCOMPARE(done.count(), 1);
        // The server saw only /first after the counted requests, so the ignored calls sent
        // nothing.
        QCOMPARE(m_server.requests().mid(before), QStringList{QStringLiteral("/first")});
        QCOMPARE(downloader->version(), QStringLiteral("2.0.1"));
    }

    void htmlDetection_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("html");
        // Detection is case-sensitive: the lower-case page counts as HTML, but upper-case "<HTML>"
        // does not.
        QTest::newRow("page") << QByteArray("<!DOCTYPE html>\n<html><body/></html>") << true;
        QTest::newRow("upper case") << QByteArray("<HTML></HTML>") << false;
        QTest::newRow("image") << QByteArray("\x10\x07\x23\x20 binary") << false;
    }

    void htmlDetection()
    {
        QFETCH(QByteArray, body);
        QTEST(Downloader::isHTML(body), "html");
    }
};

// The downloader needs only a core event loop, with no widgets.
QTEST_GUILESS_MAIN(TestDownloader)
#include "tst_downloader.moc"
