#pragma once
// A lab folder mounted by sshfs from an SFTP server of the test's own,
// which the test stops and lets go on: every call on the mount then waits,
// as on a file server that hangs. Made a lab folder ("macchine") at once.

#include <QProcess>
#include <QString>

#include <sys/types.h>

class HangingShare {
public:
    // Whether this machine can mount one: root, sshfs, OpenSSH's sftp-server, FUSE.
    static bool canMount();

    // Mounted below base, in folders of its own.
    explicit HangingShare(const QString &base);
    // Let go on, unmounted and ended, whatever the test left it in.
    ~HangingShare();
    HangingShare(const HangingShare &) = delete;
    HangingShare &operator=(const HangingShare &) = delete;

    bool isMounted() const { return m_mounted; }
    QString mount() const { return m_mount; }
    QString served() const { return m_served; }
    void hang();
    void goOn();

private:
    pid_t serverPid() const;

    QString m_served;
    QString m_mount;
    QString m_serverPidFile;
    QProcess m_sshfs;
    bool m_mounted = false;
};
