export default function PanicBanner() {
  return null;
}
