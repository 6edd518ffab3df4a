export { SignInButton, SignInPrompt, signInActionFor } from './SignIn';
export { signInStore, useSignIn, type SignInState } from './signInStore';
