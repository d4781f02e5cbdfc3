// An SM2 peer on BouncyCastle for the interoperation tests: signs and
// verifies standard signatures (SM2Signer, DER), and encrypts and decrypts
// GM/T 0009 DER ciphertexts (SM2Engine in C1 C3 C2 order, wrapped in BC's
// ASN.1 types). Keys are hex: d, and 04 || x || y.
//
//   java Sm2Peer sign    ID PRIV_HEX MSG_FILE SIG_OUT
//   java Sm2Peer verify  ID PUB_HEX  MSG_FILE SIG_FILE     (exit 1: invalid)
//   java Sm2Peer encrypt PUB_HEX  MSG_FILE CT_OUT
//   java Sm2Peer decrypt PRIV_HEX CT_FILE  MSG_OUT
//
// ID is "default" (the signer's own default) or "hex:" followed by the
// ID's bytes in hex (nothing for the empty ID).
import java.math.BigInteger;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.SecureRandom;
import java.util.Arrays;

import org.bouncycastle.asn1.ASN1EncodableVector;
import org.bouncycastle.asn1.ASN1Encoding;
import org.bouncycastle.asn1.ASN1Integer;
import org.bouncycastle.asn1.ASN1OctetString;
import org.bouncycastle.asn1.ASN1Sequence;
import org.bouncycastle.asn1.DEROctetString;
import org.bouncycastle.asn1.DERSequence;
import org.bouncycastle.asn1.gm.GMNamedCurves;
import org.bouncycastle.asn1.x9.X9ECParameters;
import org.bouncycastle.crypto.CipherParameters;
import org.bouncycastle.crypto.engines.SM2Engine;
import org.bouncycastle.crypto.params.ECDomainParameters;
import org.bouncycastle.crypto.params.ECPrivateKeyParameters;
import org.bouncycastle.crypto.params.ECPublicKeyParameters;
import org.bouncycastle.crypto.params.ParametersWithID;
import org.bouncycastle.crypto.params.ParametersWithRandom;
import org.bouncycastle.crypto.signers.SM2Signer;
import org.bouncycastle.util.encoders.Hex;

public final class Sm2Peer {
  private static final X9ECParameters CURVE = GMNamedCurves.getByName("sm2p256v1");
  private static final ECDomainParameters DOMAIN =
      new ECDomainParameters(CURVE.getCurve(), CURVE.getG(), CURVE.getN(), CURVE.getH());

  private static ECPrivateKeyParameters privateKey(String hex) {
    return new ECPrivateKeyParameters(new BigInteger(1, Hex.decode(hex)), DOMAIN);
  }

  private static ECPublicKeyParameters publicKey(String hex) {
    return new ECPublicKeyParameters(CURVE.getCurve().decodePoint(Hex.decode(hex)), DOMAIN);
  }

  private static CipherParameters withId(String id, CipherParameters key) {
    if (id.equals("default")) return key;
    return new ParametersWithID(key, Hex.decode(id.substring("hex:".length())));
  }

  private static byte[] read(String path) throws Exception {
    return Files.readAllBytes(Path.of(path));
  }

  private static void write(String path, byte[] bytes) throws Exception {
    Files.write(Path.of(path), bytes);
  }

  public static void main(String[] args) throws Exception {
    SecureRandom random = new SecureRandom();
    switch (args[0]) {
      case "sign": {
        SM2Signer signer = new SM2Signer();
        signer.init(true, withId(args[1], new ParametersWithRandom(privateKey(args[2]), random)));
        byte[] msg = read(args[3]);
        signer.update(msg, 0, msg.length);
        write(args[4], signer.generateSignature());
        break;
      }
      case "verify": {
        SM2Signer signer = new SM2Signer();
        signer.init(false, withId(args[1], publicKey(args[2])));
        byte[] msg = read(args[3]);
        signer.update(msg, 0, msg.length);
        System.exit(signer.verifySignature(read(args[4])) ? 0 : 1);
        break;
      }
      case "encrypt": {
        SM2Engine engine = new SM2Engine(SM2Engine.Mode.C1C3C2);
        engine.init(true, new ParametersWithRandom(publicKey(args[1]), random));
        byte[] msg = read(args[2]);
        byte[] c = engine.processBlock(msg, 0, msg.length);  // 04 || x || y || C3 || C2
        ASN1EncodableVector v = new ASN1EncodableVector();
        v.add(new ASN1Integer(new BigInteger(1, Arrays.copyOfRange(c, 1, 33))));
        v.add(new ASN1Integer(new BigInteger(1, Arrays.copyOfRange(c, 33, 65))));
        v.add(new DEROctetString(Arrays.copyOfRange(c, 65, 97)));
        v.add(new DEROctetString(Arrays.copyOfRange(c, 97, c.length)));
        write(args[3], new DERSequence(v).getEncoded(ASN1Encoding.DER));
        break;
      }
      case "decrypt": {
        ASN1Sequence seq = ASN1Sequence.getInstance(read(args[2]));
        byte[] c = new byte[1 + 64];
        c[0] = 4;
        for (int i = 0; i < 2; ++i) {
          byte[] v = ASN1Integer.getInstance(seq.getObjectAt(i)).getPositiveValue().toByteArray();
          int n = Math.min(v.length, 32);
          System.arraycopy(v, v.length - n, c, 1 + 32 * i + 32 - n, n);
        }
        byte[] c3 = ASN1OctetString.getInstance(seq.getObjectAt(2)).getOctets();
        byte[] c2 = ASN1OctetString.getInstance(seq.getObjectAt(3)).getOctets();
        byte[] all = new byte[c.length + c3.length + c2.length];
        System.arraycopy(c, 0, all, 0, c.length);
        System.arraycopy(c3, 0, all, c.length, c3.length);
        System.arraycopy(c2, 0, all, c.length + c3.length, c2.length);
        SM2Engine engine = new SM2Engine(SM2Engine.Mode.C1C3C2);
        engine.init(false, privateKey(args[1]));
        write(args[3], engine.processBlock(all, 0, all.length));
        break;
      }
      default:
        System.err.println("unknown command " + args[0]);
        System.exit(2);
    }
  }
}
