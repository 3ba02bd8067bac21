/*
 * Makes an OpenGL 3.3 core context with no window or surface behind it, and binds it to the
 * calling thread on demand. Create takes its steps in a fixed order, display, API, then context,
 * and the first one to fail leaves its reason in `problem`. Once the object holds the handles, its
 * destructor is what releases the context.
 */
#include "platform/egl/EglSurfacelessContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

#ifdef ENGINE_SANITIZE
// Mesa and LLVM keep allocations for the life of the process on purpose; the leak
// checker is told about those libraries only, never about the engine's own code.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL_mesa\nleak:libGLX_mesa\nleak:libgallium\nleak:swrast_dri\n"
           "leak:kms_swrast_dri\nleak:libLLVM\nleak:libglapi\nleak:libEGL.so\n"
           "leak:libGLdispatch\nleak:libdrm\nleak:libX11\nleak:libSDL2\nleak:libdbus\n";
}
#endif

std::unique_ptr<EglSurfacelessContext> EglSurfacelessContext::Create(std::string& problem) {
    problem.clear();
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        problem = "EGL has no eglGetPlatformDisplayEXT";
        return nullptr;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        problem = "EGL surfaceless display unavailable";
        return nullptr;
    }
    // EGL's current API is a per-thread setting that starts as OpenGL ES, so this must come before
    // eglCreateContext for the desktop profile attributes to apply.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        problem = "EGL cannot bind OpenGL";
        eglTerminate(display);
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context =
        eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        problem = "EGL cannot make an OpenGL 3.3 core context without a config";
        eglTerminate(display);
        return nullptr;
    }
    std::unique_ptr<EglSurfacelessContext> result(new EglSurfacelessContext);
    result->mDisplay = display;
    result->mContext = context;
    // `result` already owns the context here, so on failure its destructor destroys it and no
    // explicit cleanup is needed.
    if (!result->MakeCurrent()) {
        problem = "EGL cannot make the context current";
        return nullptr;
    }
    return result;
}

EglSurfacelessContext::~EglSurfacelessContext() {
    // Unbound only if it is this thread's current context: eglDestroyContext defers the
    // destruction of a context still current, and another context's binding must stay untouched.
    if (eglGetCurrentContext() == mContext)
        eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(mDisplay, mContext);
    // The display is shared by every context of the process; Mesa keeps it for reuse.
}

bool EglSurfacelessContext::Activate() {
    // Skips the rebind when nothing would change, as eglMakeCurrent can flush the context it
    // replaces.
    if (eglGetCurrentContext() == mContext) return true;
    return eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, mContext) == EGL_TRUE;
}
