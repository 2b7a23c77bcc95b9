#include "app/models/profile.h"

#include "app/common/async.h"
#include "app/common/converter.h"
#include "app/common/data_protection.h"
#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/http_body.h"
#include "app/common/path.h"
#include "app/common/snowflake.h"
#include "app/common/string.h"
#include "app/models/protected_password.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cctype>

namespace ov {

OV_RECORD_INSTANTIATE(Profile);

namespace detail {

// Profile dates are local times; a stored date with a zone is the same instant shown locally.
std::optional<DateTime> readLocalDate(const Json& j) {
  if (j.is_null()) return std::nullopt;
  return JsonCodec<DateTime>::read(j).toLocal();
}

Json writeLocalDate(const std::optional<DateTime>& v) {
  return v ? JsonCodec<DateTime>::write(v->toLocal()) : Json();
}

QString ageSecretKeyUnread(const Json&) { return {}; }

Json ageSecretKeySlot(const QString&) { return ""; }

ProfileOverrides readProfileOverrides(const Json& j) { return ProfileOverrides::safeFromJson(j); }

}  // namespace detail

namespace {

void requireNumber(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null())
    throw JsonReadError(QString::fromLatin1(key), QStringLiteral("missing required number"));
}

// Replaces `target` with the bytes of `source` so that readers see the old or the new file,
// never a part: a sibling temporary file, synced, renamed over the target.
void replaceAtomically(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    throw FileSystemException(QStringLiteral("Cannot read the checked profile"), source, 0);
  const QByteArray bytes = in.readAll();
  in.close();
  const QString dir = QFileInfo(target).absolutePath();
  if (!QDir().mkpath(dir))
    throw FileSystemException(QStringLiteral("Cannot create the profiles folder"), dir, 0);
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    throw FileSystemException(QStringLiteral("Cannot write the profile: %1").arg(out.errorString()), target, 0);
}

}  // namespace

Profile Profile::fromJson(const Json& json) {
  if (!json.is_object()) throwWrongType("an object", json);
  requireNumber(json, "id");
  requireNumber(json, "autoUpdateDuration");
  Profile p = readRecordFields<Profile>(json);
  const StoredPassword key = readStoredSecret(json, "protectedAgeSecretKey", "ageSecretKey");
  p.ageSecretKey = key.password;
  p.lockedAgeSecretKey = key.locked;
  return p;
}

Json Profile::toJson() const {
  Json out = writeRecordFields(*this);
  // Throws rather than store the key in the clear.
  out["protectedAgeSecretKey"] = toUtf8(storedPasswordText(ageSecretKey, lockedAgeSecretKey));
  return out;
}

QString Profile::toText() const {
  QString text = recordTextWith(*this, [this](std::string_view name) -> std::optional<QString> {
    if (name == "url") return redactUrlCredentials(url);
    return std::nullopt;
  });
  // The locked key is the last field; the text form is that of the stored fields.
  static const QString locked = QStringLiteral(", lockedAgeSecretKey: ***)");
  if (text.endsWith(locked)) text.replace(text.size() - locked.size(), locked.size(), QStringLiteral(")"));
  return text;
}

Profile Profile::withAgeSecretKey(const QString& key) const {
  Profile out = *this;
  out.ageSecretKey = key;
  out.lockedAgeSecretKey.clear();
  return out;
}

Profile Profile::normal(const QString& label, const QString& url, const QString& ageSecretKey) {
  Profile p;
  p.id = snowflake().id();
  p.type = url.isEmpty() ? ProfileType::file : ProfileType::url;
  p.label = label;
  p.url = url;
  p.ageSecretKey = ageSecretKey;
  return p;
}

Profile Profile::custom(const QString& label) {
  Profile p;
  p.id = snowflake().id();
  p.type = ProfileType::custom;
  p.label = label;
  p.lastUpdateDate = DateTime::now();
  p.autoUpdate = false;
  return p;
}

QString Profile::defaultLabel() const {
  if (const auto uri = webUri(url)) return uri->host();
  return QString::number(id);
}

QString Profile::realLabel() const { return takeFirstValid(label, {defaultLabel()}); }

QString Profile::exportFileName() const {
  // A label is the user's or a server's text: never let it name a file elsewhere.
  const QString base = safeFileName(realLabel()).value_or(QString::number(id));
  const QString lower = base.toLower();
  if (lower.endsWith(QStringLiteral(".yaml")) || lower.endsWith(QStringLiteral(".yml"))) return base;
  return base + QStringLiteral(".yaml");
}

QString Profile::filePath() const { return appPath().getProfilePath(QString::number(id)); }

QString Profile::file() const {
  const QString path = filePath();
  if (!QFileInfo::exists(path)) safeWriteAsBytes(path, {});
  return path;
}

ProfileContentException::ProfileContentException(Reason reason)
    : MessageException(reason == Reason::webPage ? QStringLiteral("The server sent a web page, not a profile")
                                                 : QStringLiteral("The profile is larger than 32 MB")),
      _reason(reason) {}

bool isWebPage(const std::optional<QString>& contentType, const QByteArray& body) {
  QByteArrayView text(body);
  if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);
  qsizetype at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  text = text.sliced(at);
  if (!text.startsWith('<')) return false;
  const QByteArray head = text.first(std::min<qsizetype>(text.size(), 64)).toByteArray().toLower();
  if (head.startsWith("<!doctype html") || head.startsWith("<html")) return true;
  return contentType && contentType->toLower().contains(QLatin1String("html"));
}

QCoro::Task<Profile> Profile::saveFile(QByteArray bytes, ProfileCheck check) const {
  const Profile self = *this;  // the caller's record may be gone when the check answers
  if (bytes.size() > kMaxProfileBytes) throw ProfileContentException(ProfileContentException::Reason::tooLarge);
  const QString temp = appPath().tempFilePath();
  std::exception_ptr failure;
  try {
    safeWriteAsBytes(temp, bytes);
    const std::optional<QString> message = co_await check(temp, self.ageSecretKey);
    if (message) throw MessageException(*message);
    replaceAtomically(temp, self.filePath());
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    safeDelete(temp);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  Profile saved = self;
  saved.lastUpdateDate = DateTime::now();
  co_return saved;
}

QCoro::Task<Profile> Profile::update(FileFetch fetch, ProfileCheck check) const {
  const Profile self = *this;
  std::optional<HttpFileResponse> fetched;
  try {
    fetched = co_await fetch(self.url);
  } catch (const BodyDecompressionException& e) {
    if (e.reason() != BodyDecompressionException::Reason::tooLarge) throw;
    throw ProfileContentException(ProfileContentException::Reason::tooLarge);
  }
  const HttpFileResponse response = std::move(*fetched);
  const std::optional<QString> disposition = response.headers.singleValue("content-disposition");
  const std::optional<QString> userInfo = response.headers.singleValue("subscription-userinfo");

  Profile next = self;
  std::optional<QString> proposed = getFileNameForDisposition(disposition);
  next.label = takeFirstValid(self.label, {proposed, self.defaultLabel()});
  next.subscriptionInfo = SubscriptionInfo::formHString(userInfo);

  // Expansion runs off the UI loop, and stops where a profile could not be read any more.
  std::optional<QByteArray> expanded;
  try {
    expanded = co_await compute([](QByteArray raw) { return decompressUnlabeled(raw, kMaxProfileBytes); }, response.body);
  } catch (const BodyDecompressionException& e) {
    if (e.reason() != BodyDecompressionException::Reason::tooLarge) throw;
    throw ProfileContentException(ProfileContentException::Reason::tooLarge);
  }
  QByteArray body = std::move(*expanded);
  const QList<QString> types = response.headers.values("content-type");
  if (isWebPage(types.isEmpty() ? std::nullopt : std::optional(types.join(u',')), body))
    throw ProfileContentException(ProfileContentException::Reason::webPage);
  Profile saved = co_await next.saveFile(std::move(body), std::move(check));
  co_return saved;
}

QCoro::Task<std::optional<Profile>> Profile::checkAndUpdateAndCopy(FileFetch fetch, ProfileCheck check) const {
  const Profile self = *this;
  if (self.type != ProfileType::url || QFileInfo::exists(self.filePath())) co_return std::nullopt;
  Profile updated = co_await self.update(std::move(fetch), std::move(check));
  co_return updated;
}

std::optional<Profile> getProfile(const QList<Profile>& profiles, std::optional<qint64> id) {
  if (!id) return std::nullopt;
  for (const Profile& p : profiles)
    if (p.id == *id) return p;
  return std::nullopt;
}

Profile optimizeLabel(const QList<Profile>& profiles, const Profile& profile) {
  Profile out = profile;
  out.label = uniqueLabelFor(profile.label, profile.defaultLabel(), [&](const QString& candidate) {
    for (const Profile& p : profiles)
      if (p.id != profile.id && p.label == candidate) return true;
    return false;
  });
  return out;
}

}  // namespace ov
