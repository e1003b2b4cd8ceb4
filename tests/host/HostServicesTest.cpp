/*
 * Exercises the host services: name lookup in the configuration manager, workspace defaults and
 * ownership, and the array server's handle lifecycle. The workspace test tracks deletions through
 * a counting factory and a counting destroy callback to show that only the original workspace
 * frees what it adopted. The array server test follows one handle through creation, typed access,
 * reference counting and destruction.
 */
#include <gtest/gtest.h>

#include "swcore/host/AniVarPool.h"
#include "swcore/host/ConfigurationMngr.h"
#include "swcore/host/DrovicRecords.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwBodyFactory.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/host/VT_ArrayServer.h"

using vantor::ConfigurationMngr;
using vantor::VT_ArrayServer;

TEST(ConfigurationMngr, AnswersTheFourServicesWithTheSameObjectEachTime) {
  auto& manager = ConfigurationMngr::instance();
  // Each name is looked up twice and must give the same pointer, so the manager hands out one
  // object per service; an unknown name gives null.
  for (const char* name : {"SwWorkspace", "AniVarPool", "DVTypeMngr", "CCallbackCenterBase"}) {
    void* first = manager.find(name);
    EXPECT_NE(first, nullptr) << name;
    EXPECT_EQ(manager.find(name), first) << name;
  }
  EXPECT_EQ(manager.find("NoSuchService"), nullptr);
  EXPECT_EQ(&vantor::lookupWorkspace(), manager.find("SwWorkspace"));
}

TEST(ConfigurationMngr, WorkspaceDefaults) {
  vantor::SwWorkspace workspace;
  EXPECT_EQ(workspace.get_sw_NThreads(), 1);
  EXPECT_EQ(workspace.sw_GetAxis(), 1);
  EXPECT_EQ(workspace.bodyFactory, nullptr);
}

namespace {

// Counts its own deletions; makes no bodies.
struct CountedFactory : SwBodyFactory {
  explicit CountedFactory(int& deleted) : deleted(deleted) {}
  ~CountedFactory() override { ++deleted; }
  SwBody* Create() override { return nullptr; }
  int& deleted;
};

int gSentinelsDestroyed = 0;
void countSentinel(SwBody*) { ++gSentinelsDestroyed; }

}  // namespace

TEST(ConfigurationMngr, WorkspaceOwnsItsFactoryAndSentinelAndCopiesOwnNothing) {
  int deleted = 0;
  int sentinel = 0;  // stands for the body, which this layer cannot make
  SwBody* const root = reinterpret_cast<SwBody*>(&sentinel);
  // The counter is global and outlives each test, so it is cleared before any workspace can call
  // countSentinel.
  gSentinelsDestroyed = 0;
  {
    vantor::SwWorkspace original;
    original.installBodyFactory(new CountedFactory(deleted));
    original.adoptRootBody(root, countSentinel);
    {
      // Copy construction and assignment both share the original's factory and root pointers; the
      // counts checked after this block show that destroying the copies freed neither.
      vantor::SwWorkspace copy(original);
      EXPECT_EQ(copy.bodyFactory, original.bodyFactory);
      EXPECT_EQ(copy.rootBody, root);
      vantor::SwWorkspace assigned;
      assigned = original;
      EXPECT_EQ(assigned.bodyFactory, original.bodyFactory);
    }
    EXPECT_EQ(deleted, 0) << "a copy deleted the factory the original still uses";
    EXPECT_EQ(gSentinelsDestroyed, 0);
    // Trace of the counts: 0 after the copies die, 1 when this install deletes the first factory,
    // then 2 and one sentinel call when the original leaves scope.
    original.installBodyFactory(new CountedFactory(deleted));
    EXPECT_EQ(deleted, 1) << "the replaced factory is deleted";
  }
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(gSentinelsDestroyed, 1);
}

TEST(VT_ArrayServer, ResolvesCountsAndReferences) {
  auto& server = VT_ArrayServer::instance();
  // The array is created with a record size and a count; data<T> gives a typed pointer only for
  // the record it was made for, so the Face request below gets null.
  const vantor::ArrayHandle handle = server.create(sizeof(vantor::drovic::Vertex), 5);
  ASSERT_NE(handle, vantor::kInvalidArrayHandle);

  std::uint32_t count = 0;
  auto* vertices = server.data<vantor::drovic::Vertex>(handle, &count);
  ASSERT_NE(vertices, nullptr);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(vertices[4].position[2], 0.0f);  // zeroed
  EXPECT_EQ(server.data<vantor::drovic::Face>(handle), nullptr);  // wrong record type

  // Counts start at zero on a new array and release stops at zero; destroy still succeeds
  // afterwards, so a count reaching zero does not free the array.
  EXPECT_EQ(server.addRef(handle), 1);
  EXPECT_EQ(server.addRef(handle), 2);
  EXPECT_EQ(server.release(handle), 1);
  EXPECT_EQ(server.release(handle), 0);
  EXPECT_EQ(server.release(handle), 0);  // never below zero

  EXPECT_TRUE(server.destroy(handle));
  vantor::VT_ArrayServer::View view;
  // Neither failed resolve writes a pointer into the view.
  EXPECT_FALSE(server.resolve(handle, view));
  EXPECT_FALSE(server.resolve(vantor::kInvalidArrayHandle, view));
  EXPECT_EQ(view.data, nullptr);
}
