-- Sign-up confirmation mails are limited per address and per client, as recovery mails are per
-- client: a flood from one client or at one mailbox is refused before an account is made or a
-- link is mailed.

-- Takes one confirmation mail of a sign-up of `p_address` (normalised) asked for by `p_client`:
-- per client a burst of 30, then 6 a minute; per address a burst of 5, then one a minute.
-- False when either is used up.
create or replace function auth.take_signup_mail(p_address text, p_client text) returns boolean
language sql security definer set search_path = '' as $$
  select auth.take_client_slot('signup_mail', p_client, 30, 6)
     and auth.take_client_slot('signup_mail', 'address:' || p_address, 5, 1)
$$;
revoke execute on function auth.take_signup_mail(text, text) from public, anon, authenticated;
grant execute on function auth.take_signup_mail(text, text) to service_role;
