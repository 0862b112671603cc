/*
 * Mounts a local folder through sshfs, with a small script in place of ssh that runs the SFTP
 * server on this machine. The script leaves the server's pid in a file, and hang() and goOn() use
 * it to stop and continue the server while sshfs keeps running. Calls on the mount then wait for
 * replies that don't come.
 */
#include "hangingshare.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr char kSftpServer[] = "/usr/lib/openssh/sftp-server";

} // namespace

bool HangingShare::canMount()
{
    return ::geteuid() == 0 && !QStandardPaths::findExecutable(u"sshfs"_s).isEmpty()
           && QFile::exists(QString::fromLatin1(kSftpServer)) && QFile::exists(u"/dev/fuse"_s);
}

HangingShare::HangingShare(const QString &base)
    : m_served(base + u"/servito"_s), m_mount(base + u"/laboratorio"_s), m_serverPidFile(base + u"/sftp.pid"_s)
{
    const QString ssh = base + u"/ssh"_s;
    QDir().mkdir(m_served);
    QDir().mkdir(m_mount);
    // sshfs starts its server detached: the server tells its pid itself.
    QFile script(ssh);
    // Returning here leaves m_mounted false, which is how a test learns of a failed setup.
    if (!script.open(QIODevice::WriteOnly))
        return;
    // exec keeps the shell's process, so the pid written by $$ becomes the server's own.
    script.write("#!/bin/sh\necho $$ > " + QFile::encodeName(m_serverPidFile) + "\nexec " + QByteArray(kSftpServer)
                 + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Nothing cached on the client: every call reaches the server, as a lab's mounts are told to.
    m_sshfs.start(u"sshfs"_s, {u"-f"_s, u"-o"_s, u"ssh_command="_s + ssh + u",attr_timeout=0,entry_timeout=0,dir_cache=no"_s,
                               u"x:"_s + m_served, m_mount});
    // The pid is awaited first, for up to ten seconds, then the lab folder for as long again.
    m_mounted = m_sshfs.waitForStarted() && QTest::qWaitFor([&] { return serverPid() > 0; }, 10000)
                && QTest::qWaitFor([&] { return QDir().mkdir(m_mount + u"/macchine"_s); }, 10000);
}

HangingShare::~HangingShare()
{
    // Comes first because a stopped process would not act on SIGTERM until continued.
    goOn();
    // The lazy unmount (-z) detaches the folder even while something still uses it.
    QProcess::execute(u"fusermount"_s, {u"-u"_s, u"-z"_s, m_mount});
    m_sshfs.terminate();
    m_sshfs.waitForFinished();
    if (const pid_t server = serverPid(); server > 0)
        ::kill(server, SIGTERM);
}

void HangingShare::hang()
{
    if (const pid_t server = serverPid(); server > 0)
        ::kill(server, SIGSTOP);
}

void HangingShare::goOn()
{
    if (const pid_t server = serverPid(); server > 0)
        ::kill(server, SIGCONT);
}

pid_t HangingShare::serverPid() const
{
    QFile pid(m_serverPidFile);
    // Gives 0 when the file is missing or holds no number. Callers must check for that: kill()
    // with pid 0 would signal the test's own process group.
    return pid.open(QIODevice::ReadOnly) ? pid_t(pid.readAll().trimmed().toInt()) : 0;
}
