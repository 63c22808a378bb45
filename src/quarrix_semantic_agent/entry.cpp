#include "quarrix_semantic_agent/entry.h"

#include "common/dotenv.h"
#include "common/errors.h"
#include "quarrix/client.h"
#include "quarrix_semantic_agent/context.h"
#include "quarrix_semantic_agent/cortex.h"
#include "quarrix_semantic_agent/cortex_analyst_mcp.h"
#include "quarrix_semantic_agent/generate.h"

namespace quarrix_semantic_agent {

void load_entry_module() {
  load_cortex_analyst_mcp_module();
  // Only after the tool module: settings read while it loads come from the process's own
  // environment.
  qsa::env::load_dotenv();
}

// Exceptions leave on purpose: the process entry point turns them into the exit status.
void main() {  // NOLINT(bugprone-exception-escape)
  qsa::qsa_assert(mcp != nullptr);
  // The schema classes were chosen when the generator loaded; the client answers with those.
  qsa::quarrix::QuarrixClient client = qsa::quarrix::QuarrixClient::from_env(models());
  SnowflakeProvisioningConfig config = SnowflakeProvisioningConfig::from_env();
  Context context{client, config};
  auto scope = with_context(context);
  mcp->run();
}

}  // namespace quarrix_semantic_agent
