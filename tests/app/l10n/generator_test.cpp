// The catalogue generator on catalogues of a few lines: what it refuses about counts, and that
// a catalogue giving every form it asks for builds.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov {
namespace {

struct GeneratorRun {
  int exitCode;
  QString errors;
};

// Writes the English reference and a Russian catalogue, and runs the generator on them.
GeneratorRun generate(const char* en, const char* ru) {
  // The folder is deleted when this function returns, so a run leaves nothing for the next one and
  // the result carries only the exit code and the error text.
  QTemporaryDir dir;
  // The QFile is closed when the lambda returns, which flushes the text to disk before the
  // generator starts.
  const auto write = [&](const QString& name, const char* text) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return file.fileName();
  };
  const QString enPath = write(QStringLiteral("en.txt"), en), ruPath = write(QStringLiteral("ru.txt"), ru);
  QProcess gen;
  gen.start(QStringLiteral(OV_L10N_GEN), {dir.path(), QStringLiteral("en=") + enPath,
                                          QStringLiteral("ru=") + ruPath});
  // The -1 waits without a time limit. The result is false when the process never started, so a
  // wrong generator path fails here and not only at the exit code.
  EXPECT_TRUE(gen.waitForFinished(-1));
  return {gen.exitCode(), QString::fromUtf8(gen.readAllStandardError())};
}

TEST(CatalogueGenerator, CountsTakeTheirLanguagesPluralForms) {
  // The English text declares the message with its typed parameter, while the Russian one repeats
  // only the name. The refusals therefore depend on both: {count} in a plain message is refused,
  // {httpStatus} of the same int type is not.
  const struct {
    const char* name;
    const char* en;
    const char* ru;
    const char* error;  // a line of the refusal, or nullptr for a catalogue that builds
  } cases[] = {
      {"every form given",
       "groups(count:int) = plural(count)\n  one = \"1 group\"\n  other = \"{count} groups\"\n",
       "groups = plural(count)\n  one = \"{count} группа\"\n  few = \"{count} группы\"\n  many = \"{count} групп\"\n"
       "  other = \"{count} группы\"\n",
       nullptr},
      {"a count in a plain message", "failed(count:int) = \"{count} failed\"\n", "failed = \"Сбой: {count}\"\n",
       "failed: the count {count} picks no plural form"},
      {"a count named …Count", "preview(addCount:int) = \"{addCount} to add\"\n", "preview = \"{addCount}\"\n",
       "preview: the count {addCount} picks no plural form"},
      {"a number that counts nothing", "status(httpStatus:int) = \"HTTP {httpStatus}\"\n", "status = \"HTTP {httpStatus}\"\n",
       nullptr},
      {"Russian without the form of 2 to 4",
       "groups(count:int) = plural(count)\n  one = \"1 group\"\n  other = \"{count} groups\"\n",
       "groups = plural(count)\n  one = \"{count} группа\"\n  many = \"{count} групп\"\n  other = \"{count} группы\"\n",
       "groups: has no 'few' form, which counts take in this language"},
      {"English without the form of 1", "ago(count:int) = plural(count)\n  other = \"{count}m ago\"\n",
       "ago = plural(count)\n  one = \"{count} мин\"\n  few = \"{count} мин\"\n  many = \"{count} мин\"\n  other = \"{count} мин\"\n",
       "ago: has no 'one' form, which counts take in this language"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GeneratorRun run = generate(c.en, c.ru);
    // A catalogue that builds is judged by its exit code alone; the error text is printed only to
    // explain a failure.
    if (!c.error) {
      EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
      continue;
    }
    // The code must be exactly 1, so a generator that ends with another code does not pass as a
    // refusal.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.error))) << run.errors.toStdString();
  }
}

}  // namespace
}  // namespace ov
