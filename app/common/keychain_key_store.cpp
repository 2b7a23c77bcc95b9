#include "app/common/keychain_key_store.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace ov {

namespace {

// Runs the job to its end on a loop of the calling thread (the key is asked for once, at the
// first seal or open).
void runKeychainJob(QKeychain::Job& job) {
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
}

}  // namespace

ProtectionKeyStore::Read QtKeychainKeyStore::readKey() {
  QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
  job.setAutoDelete(false);
  job.setKey(QString::fromLatin1(kEntry));
  runKeychainJob(job);
  Read read;
  if (job.error() == QKeychain::NoError) {
    read.available = true;
    read.key = job.binaryData();
  } else if (job.error() == QKeychain::EntryNotFound) {
    read.available = true;
  }
  return read;
}

bool QtKeychainKeyStore::writeKey(const QByteArray& key) {
  QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
  job.setAutoDelete(false);
  job.setKey(QString::fromLatin1(kEntry));
  job.setBinaryData(key);
  runKeychainJob(job);
  return job.error() == QKeychain::NoError;
}

}  // namespace ov
