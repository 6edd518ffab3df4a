export { hasNativeFiles, invoke, invokeWithBody, isInsideShell, reportProblem, useTransport, type CommandName, type InvokeArgs } from './client';
export { registerCallback, unregisterCallback } from './callbacks';
export { Channel } from './channel';
export { Resource } from './resource';
export { listen, once, emit, emitTo, WINDOW_EVENTS, type ShellEvent, type Unlisten } from './event';
export { installClientLog } from './clientLog';
export { ErrorBoundary, isCanceled } from './ErrorBoundary';
export { failureOf, signInProfileOf, type CommandFailure } from './failures';
