#pragma once

#include "base/iptr.h"
#include "framework/services/ilogwriter.h"
#include "media/content/documents/attributemigration.h"

#include <vector>

namespace Quelmarsh::QmMedia
{

// The process-wide migrator. Made on first use, it gets the character split, the
// path-information migration when the settings ask for it, and the drum-kit library
// mapping, in that order; it lives until the process ends. migrate adds no lock:
// migrations are stateless or guard their shared caches themselves, and each call
// works on values that belong to it.
class AttributeMigratorImp : public AttributeMigrator
{
public:
    // References the log writer (may be null).
    explicit AttributeMigratorImp(ILogWriter* logWriter = nullptr);

    // The process-wide migrator, made without a log writer when there is none yet.
    static AttributeMigrator& instance();
    // The process-wide migrator, made with this log writer when there is none yet; an
    // existing one keeps its own writer.
    static AttributeMigrator& instanceFor(ILogWriter* logWriter);
    // Adds the standard migrations, in their order, to a migrator.
    static void registerMigrations(AttributeMigratorImp& migrator);

    ILogWriter* getLogWriter() const override { return logWriter.get(); }
    void addMigration(std::unique_ptr<IAttributeMigration> migration) override;
    bool migrate(RawValueList& values, const RecordLookup& lookup) override;
    bool migrate(IAttributes& attributes) override;

    size_t countMigrations() const { return migrations.size(); }
    const IAttributeMigration& migrationAt(size_t index) const { return *migrations.at(index); }

private:
    IPtr<ILogWriter> logWriter;
    std::vector<std::unique_ptr<IAttributeMigration>> migrations;
};

} // namespace Quelmarsh::QmMedia
