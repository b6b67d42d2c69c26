-- The rule runner's speed: the eligible voters through an inlinable function; one statement per
-- rule that writes the log rows of all its channels, so that a run's cost follows its new rows
-- and a run with nothing new reads each subject's logged keys once.

-- Whether an audience admits a member (as before). Without a search_path of its own (its body
-- names nothing outside pg_catalog) so that the planner inlines it into the statements that
-- filter a whole association's members.
create or replace function kelmar.audience_admits(p_audience text, p_role_slug text,
                                                  p_picked boolean) returns boolean
language sql immutable as $$
  select case coalesce(p_audience, 'allMembers')
           when 'executivesOnly' then
             coalesce(p_role_slug = any (array['assoc_admin', 'secretary', 'treasurer',
                                               'super_admin']), false)
           when 'committeeMembers' then
             coalesce(p_role_slug = any (array['assoc_admin', 'secretary', 'treasurer',
                                               'super_admin']), false)
           when 'selectedMembers' then p_picked
           else true
         end
$$;

-- The eligible members of a vote: its association's active users whom its audience admits. An
-- inlinable set (no search_path or definer of its own, names qualified) that the runner's
-- statements plan together with their votes; service-only.
create or replace function kelmar.vote_electorate(v uuid) returns setof uuid
language sql stable as $$
  select m.id
  from public.votes x
  join public.users m on m.association_id = x.association_id and m.is_active
  left join (select distinct r.selected_member_id from public.vote_eligibility_rules r
             where r.vote_id = v) p on p.selected_member_id = m.id
  where x.id = v
    and kelmar.audience_admits(x.audience, m.role_slug, p.selected_member_id is not null)
$$;
revoke execute on function kelmar.vote_electorate(uuid) from public;
grant execute on function kelmar.vote_electorate(uuid) to service_role;

-- The notices' recipients keep their definer function, now over the same set.
create or replace function kelmar.vote_eligible_user_ids(v uuid) returns setof uuid
language sql stable security definer set search_path = '' as $$
  select e from kelmar.vote_electorate(v) e
$$;

-- The alerts one rule raises at `p_now`: (alert type, subject, stage, recipient, title,
-- message, link, action type, preference).
create or replace function kelmar.automation_alerts(p_rule public.automation_rules,
                                                    p_now timestamptz)
returns table (alert_type text, subject text, stage text, user_id uuid, title text,
               message text, url text, action_type text, preference text)
language plpgsql stable security definer set search_path = '' as $$
declare
  a uuid := p_rule.association_id;
  z text := kelmar.finance_zone(p_rule.association_id);
  c jsonb := p_rule.config;
  v_today date := (p_now at time zone kelmar.finance_zone(p_rule.association_id))::date;
  officers text[] := array['assoc_admin', 'treasurer'];
begin
  case p_rule.rule_code
  when 'dues_due_soon' then
    return query
      select 'dues_due_soon', i.id::text, 'due_soon', i.member_id,
             'Dues due soon: ' || coalesce(nullif(i.title, ''), 'Invoice'),
             'Your invoice ' || coalesce(i.invoice_number, '') || ' of ' || i.amount::text || ' '
               || coalesce(i.currency, 'USD') || ' is due on '
               || to_char(i.due_date at time zone z, 'YYYY-MM-DD') || '.',
             '/member/finance', 'finance', 'payment_alerts'
      from public.member_invoices i
      where i.association_id = a and i.status = 'unpaid' and i.due_date > p_now
        and (i.due_date at time zone z)::date - v_today
            <= coalesce((c ->> 'days_before_due')::numeric, 3)
        and i.amount >= coalesce((c ->> 'minimum_amount')::numeric, 0)
      order by i.due_date, i.id;
  when 'dues_overdue' then
    return query
      with late as (
        select i.*, v_today - (i.due_date at time zone z)::date as days_late
        from public.member_invoices i
        where i.association_id = a and i.status in ('unpaid', 'overdue') and i.due_date < p_now
      )
      select 'dues_overdue', l.id::text, 'overdue', l.member_id,
             'Overdue dues: ' || coalesce(nullif(l.title, ''), 'Invoice'),
             'Your invoice ' || coalesce(l.invoice_number, '') || ' is ' || l.days_late
               || ' days overdue.',
             '/member/finance', 'finance', 'payment_alerts'
      from late l where l.days_late >= coalesce((c ->> 'days_overdue')::numeric, 1)
      union all
      select 'dues_overdue_escalation', l.id::text, 'escalation', o,
             'Overdue dues escalation: ' || coalesce(nullif(l.title, ''), 'Invoice'),
             'Invoice ' || coalesce(l.invoice_number, '') || ' is ' || l.days_late
               || ' days overdue.',
             '/member/finance', 'finance', 'payment_alerts'
      from late l cross join kelmar.automation_role_users(a, officers) o
      where l.days_late >= coalesce((c ->> 'escalate_after_days')::numeric, 7);
  when 'payment_proof_pending_review' then
    return query
      select 'payment_proof_pending_review', p.id::text, 'pending', o,
             'Payment proof awaiting review',
             'A payment proof has waited more than '
               || coalesce(c ->> 'pending_hours', '12') || ' hours for review.',
             '/member/finance', 'finance', null::text
      from public.payment_proofs p cross join kelmar.automation_role_users(a, officers) o
      where p.association_id = a and p.status = 'pending'
        and p.uploaded_at <= p_now - make_interval(
                               secs => coalesce((c ->> 'pending_hours')::numeric, 12) * 3600);
  when 'contribution_target_reached' then
    return query
      with progress as (
        select g.id, g.title, g.target_amount,
               coalesce((select sum(i.amount) from public.member_invoices i
                         where i.association_id = a and i.contribution_campaign_id = g.id
                           and i.status = 'paid'), 0) as raised
        from public.contribution_campaigns g
        where g.association_id = a and g.status = 'active' and g.target_amount > 0
      )
      select 'contribution_target_reached', g.id::text, 'reached', u.id,
             'Contribution target reached: ' || g.title,
             'The campaign ' || g.title || ' has reached '
               || round(g.raised * 100 / g.target_amount) || '% of its target.',
             '/member/finance', 'finance', null::text
      from progress g join public.users u on u.association_id = a and u.is_active
      where g.raised * 100 / g.target_amount
            >= coalesce((c ->> 'progress_threshold_percent')::numeric, 100);
  when 'finance_collection_warning' then
    return query
      with month as (
        select count(*) as total, count(*) filter (where i.status = 'paid') as paid
        from public.member_invoices i
        where i.association_id = a and i.status <> 'cancelled'
          and date_trunc('month', i.due_date at time zone z) = date_trunc('month', v_today)
      )
      select 'finance_collection_warning', a::text, to_char(v_today, 'YYYY-MM'), o,
             'Collection performance warning',
             'Only ' || round(m.paid * 100.0 / m.total) || '% of this month''s invoices are paid.',
             '/member/finance', 'finance', null::text
      from month m cross join kelmar.automation_role_users(a, officers) o
      where m.total > 0
        and m.paid * 100.0 / m.total < coalesce((c ->> 'collection_rate_percent')::numeric, 65);
  when 'meeting_reminder', 'meeting_rsvp_missing' then
    return query
      select p_rule.rule_code, m.id::text, 'upcoming', mp.user_id,
             case when p_rule.rule_code = 'meeting_reminder' then 'Meeting reminder: '
                  else 'Please answer the invitation: ' end || coalesce(m.title, 'Meeting'),
             coalesce(m.title, 'The meeting') || ' starts at '
               || to_char(m.start_at at time zone z, 'YYYY-MM-DD HH24:MI') || '.',
             '/meetings/' || m.id, 'meeting', 'event_reminders'
      from public.meetings m
      join public.meeting_participants mp on mp.meeting_id = m.id and mp.association_id = a
      left join public.meeting_rsvp r on r.participant_id = mp.id
      where m.association_id = a and m.status = 'upcoming' and mp.user_id is not null
        and m.start_at > p_now
        and m.start_at <= p_now + make_interval(
                            secs => coalesce((c ->> 'hours_before_start')::numeric, 24) * 3600)
        and (p_rule.rule_code = 'meeting_reminder' or coalesce(r.status, 'pending') = 'pending');
  when 'vote_starting_soon' then
    return query
      select 'vote_starting_soon', v.id::text, 'opening', e,
             'Vote opening soon: ' || v.title,
             v.title || ' opens at ' || to_char(v.start_at at time zone z, 'YYYY-MM-DD HH24:MI')
               || '.',
             '/voting/' || v.id, 'vote_details', 'event_reminders'
      from public.votes v cross join kelmar.vote_electorate(v.id) e
      where v.association_id = a and v.status = 'scheduled' and v.start_at > p_now
        and v.start_at <= p_now + make_interval(
                            secs => coalesce((c ->> 'hours_before_open')::numeric, 12) * 3600);
  when 'vote_closing_soon' then
    return query
      select 'vote_closing_soon', v.id::text, 'closing', e,
             'Vote closing soon: ' || v.title,
             v.title || ' closes at ' || to_char(v.end_at at time zone z, 'YYYY-MM-DD HH24:MI')
               || '.',
             '/voting/' || v.id, 'vote_details', 'event_reminders'
      from public.votes v cross join kelmar.vote_electorate(v.id) e
      where v.association_id = a and v.status = 'active' and v.end_at > p_now
        and v.end_at <= p_now + make_interval(
                          secs => coalesce((c ->> 'hours_before_close')::numeric, 6) * 3600)
        and not exists (select 1 from public.vote_ballots b
                        where b.vote_id = v.id and b.voter_user_id = e);
  when 'low_vote_turnout' then
    return query
      -- Materialised: each vote's counts are taken once, not once per officer.
      with t as materialized (
        select v.id, v.title,
               (select count(*) from kelmar.vote_electorate(v.id)) as eligible,
               (select count(distinct b.voter_user_id) from public.vote_ballots b
                where b.vote_id = v.id) as voted
        from public.votes v where v.association_id = a and v.status = 'active'
      )
      select 'low_vote_turnout', t.id::text, 'low', o,
             'Low turnout: ' || t.title,
             'Turnout of ' || t.title || ' is ' || round(t.voted * 100.0 / t.eligible) || '%.',
             '/voting/' || t.id, 'vote_details', null::text
      from t cross join kelmar.automation_role_users(a, array['assoc_admin', 'secretary']) o
      where t.eligible > 0
        and t.voted * 100.0 / t.eligible
            < coalesce((c ->> 'minimum_turnout_percent')::numeric, 35);
  when 'inactive_member_watch' then
    return query
      with unseen as (
        select count(*) as n from public.users u
        where u.association_id = a and u.is_active
          and coalesce(u.last_seen, u.created_at)
              <= p_now - make_interval(days => coalesce((c ->> 'inactive_days')::numeric, 30)::int)
      )
      select 'inactive_member_watch', a::text, v_today::text, o,
             'Inactive member watchlist',
             s.n || ' members have not been seen for '
               || coalesce(c ->> 'inactive_days', '30') || ' days.',
             '/members', 'view', null::text
      from unseen s cross join kelmar.automation_role_users(a, array['assoc_admin']) o
      where s.n > 0;
  when 'weekly_digest' then
    return query
      with week as (
        select (select count(*) from public.users u where u.association_id = a
                  and u.created_at > p_now - interval '7 days') as joined,
               (select count(*) from public.member_payments p where p.association_id = a
                  and p.approved_at > p_now - interval '7 days') as paid,
               (select count(*) from public.meetings m where m.association_id = a
                  and m.created_at > p_now - interval '7 days') as meetings
      )
      select 'weekly_digest', a::text, to_char(v_today, 'IYYY-IW'), o,
             'Weekly leadership digest',
             'This week: ' || w.joined || ' new members, ' || w.paid || ' approved payments, '
               || w.meetings || ' new meetings.',
             '/members', 'view', null::text
      from week w cross join
           kelmar.automation_role_users(a, array['assoc_admin', 'treasurer', 'secretary']) o
      where extract(isodow from v_today) = coalesce((c ->> 'day_of_week')::numeric, 1);
  else
    return;
  end case;
end
$$;

-- Keys compare bytewise: the same keys and the same uniqueness (the database's collation is
-- deterministic), byte comparisons where a whole subject's keys share their first sixty
-- characters, and one subject's keys form one range of the key's index.
alter table public.notification_delivery_logs alter column dedupe_key type text collate "C";

-- Mails to many at once, as `kelmar.send_logged_mail` sends one: the outbox row and its log
-- row per address, in the arrays' order.
create or replace function kelmar.send_logged_mails(p_to text[], p_subjects text[],
                                                    p_bodies text[], p_kind text,
                                                    p_payload jsonb)
returns void
language sql security definer set search_path = '' as $$
  insert into kelmar_meta.mail_outbox (to_email, subject, body, kind)
  select m.to_email, m.subject, m.body, coalesce(nullif(p_kind, ''), 'notice')
  from unnest(p_to, p_subjects, p_bodies) with ordinality m(to_email, subject, body, n)
  order by m.n;
  insert into public.email_logs (to_email, subject, kind, status, provider, payload, sent_at)
  select m.to_email, m.subject, p_kind, 'sent', 'outbox', coalesce(p_payload, '{}'), now()
  from unnest(p_to, p_subjects) with ordinality m(to_email, subject, n)
  order by m.n;
$$;
revoke execute on function kelmar.send_logged_mails(text[], text[], text[], text, jsonb)
  from public, anon, authenticated;
grant execute on function kelmar.send_logged_mails(text[], text[], text[], text, jsonb)
  to service_role;

-- One rule's alerts at `p_now`, delivered set-wise: one statement takes the alerts on every
-- channel whose key the log does not hold yet, decides each status in the rule's order
-- (inactive, preference, provider, cooldown, the cooldown counting the alerts sent earlier in
-- this run too), writes all the new log rows and the notices of the sent in_app rows; the mails
-- of the sent email rows follow. A failure anywhere in a send, or alerts that retry an earlier
-- failed row, take the one-by-one path, which records each failure on its own row. Returns
-- {created, sent, skipped, failed}.
create or replace function kelmar.automation_deliver_rule(p_rule public.automation_rules,
                                                          p_now timestamptz)
returns integer[]
-- The log grows during a run faster than its statistics, so a plan made while it was small would
-- scan it for every subject: its probes stay index probes. The estimates of the functions' rows
-- would also have the statements compiled, a cost of its own.
language plpgsql security definer set search_path = '' set enable_seqscan = off set jit = off
as $$
declare
  a uuid := p_rule.association_id;
  v_cooldown integer := greatest(p_rule.cooldown_minutes, 0);
  v_counts integer[];
  v_to text[];
  v_subjects text[];
  v_bodies text[];
begin
  -- Failed rows are few and found by their own index; only then are the alerts' keys looked up.
  if exists (select 1 from public.notification_delivery_logs d
             where d.association_id = a and d.rule_code = p_rule.rule_code
               and d.status = 'failed' and d.attempts < 3)
     and exists (select 1 from kelmar.automation_alerts(p_rule, p_now) x
                 cross join lateral jsonb_array_elements_text(p_rule.channels) ch(name)
                 where (select d.status = 'failed' and d.attempts < 3
                        from public.notification_delivery_logs d
                        where d.dedupe_key
                              = a || ':' || p_rule.rule_code || ':' || x.alert_type || ':'
                                || coalesce(x.subject, '') || ':' || coalesce(x.stage, '') || ':'
                                || x.user_id || ':' || ch.name)) then
    return kelmar.automation_deliver_each(p_rule, p_now);
  end if;

  begin
    with alerts as materialized (
      select x.ord, x.alert_type, x.subject, x.stage, x.user_id, x.title, x.message, x.url,
             x.action_type, x.preference,
             a || ':' || p_rule.rule_code || ':' || x.alert_type || ':' || coalesce(x.subject, '')
               || ':' || coalesce(x.stage, '') || ':' as subject_prefix
      from kelmar.automation_alerts(p_rule, p_now)
             with ordinality as x(alert_type, subject, stage, user_id, title, message, url,
                                  action_type, preference, ord)
    ),
    -- The keys already logged, read subject by subject: the keys of one subject (its recipients
    -- and channels) are one range of the key index, whose order is bytewise, so a run with
    -- nothing new reads each subject's range once instead of probing every key.
    logged as materialized (
      select l.dedupe_key
      from (select distinct x.subject_prefix from alerts x) g
      cross join lateral (
        select d.dedupe_key
        from public.notification_delivery_logs d
        where d.dedupe_key >= g.subject_prefix
          and d.dedupe_key < pg_catalog.left(g.subject_prefix, -1) || ';'
      ) l
    ),
    fresh as materialized (
      select x.ord, ch.name as channel, x.alert_type, x.subject, x.stage, x.user_id, x.url,
             x.action_type, x.title, x.message, x.subject_prefix, k.dedupe_key,
             case when u.is_active is false then 'skipped_user_inactive'
                  when (ch.name = 'email' and u.email_notifications is false)
                       or (ch.name = 'sms' and u.sms_notifications is false)
                       or (ch.name in ('in_app', 'push') and u.app_notifications is false)
                       or (x.preference = 'payment_alerts' and u.payment_alerts is false)
                       or (x.preference = 'event_reminders' and u.event_reminders is false)
                    then 'skipped_preference_disabled'
                  when ch.name in ('sms', 'push') then 'skipped_provider_missing'
             end as early_status,
             u.email
      from alerts x
      cross join lateral jsonb_array_elements_text(p_rule.channels) ch(name)
      cross join lateral (select x.subject_prefix || x.user_id || ':' || ch.name
                            as dedupe_key) k
      -- Only users of the rule's own association: staff and others are never reached.
      join public.users u on u.id = x.user_id and u.association_id = a
      where not exists (select 1 from logged l where l.dedupe_key = k.dedupe_key)
    ),
    -- Texts are cleaned once each: many alerts of a rule share their title or message.
    titles as (
      select t.raw, kelmar.automation_plain(t.raw, 200) as plain
      from (select distinct f.title as raw from fresh f) t
    ),
    messages as (
      select t.raw, kelmar.automation_plain(t.raw, 2000) as plain
      from (select distinct f.message as raw from fresh f) t
    ),
    -- The recipients and channels an alert of the rule reached within the cooldown.
    recent as (
      select distinct d.user_id, d.channel from public.notification_delivery_logs d
      where d.association_id = a and d.rule_code = p_rule.rule_code and d.status = 'sent'
        and d.sent_at > p_now - make_interval(mins => v_cooldown)
        and exists (select 1 from fresh f where f.early_status is null)
    ),
    -- Only the alerts that may be sent take part in the cooldown's order.
    decided as (
      select f.*, f.early_status as status from fresh f where f.early_status is not null
      union all
      select f.*,
             case when v_cooldown > 0
                       and row_number() over (partition by f.user_id, f.channel
                                              order by f.ord) > 1
                    then 'skipped_duplicate'
                  when r.user_id is not null then 'skipped_duplicate'
                  else 'sent' end
      from fresh f
      left join recent r on r.user_id = f.user_id and r.channel = f.channel
      where f.early_status is null
    ),
    -- One payload per alert, shared by its channels' rows.
    payloads as (
      select p.subject_prefix, p.user_id,
             jsonb_build_object('title', coalesce(t.plain, ''), 'message', coalesce(m.plain, ''),
                                'subject_id', p.subject, 'stage', p.stage, 'action_url', p.url)
               as payload
      from (select distinct f.subject_prefix, f.user_id, f.title, f.message, f.subject, f.stage,
                            f.url
            from fresh f) p
      left join titles t on t.raw = p.title
      left join messages m on m.raw = p.message
    ),
    -- No key is taken by another run in between: runs of an association hold its lock. A key
    -- repeated among the alerts would fail the statement and take the one-by-one path.
    written as (
      insert into public.notification_delivery_logs (association_id, user_id, rule_code,
                                                     channel, alert_type, status, provider,
                                                     sent_at, payload, dedupe_key, attempts,
                                                     created_at)
      select a, d.user_id, p_rule.rule_code, d.channel, d.alert_type, d.status,
             case d.channel when 'in_app' then 'kelmar' when 'email' then 'outbox' end,
             case when d.status = 'sent' then p_now end, p.payload, d.dedupe_key,
             case when d.status = 'sent' then 1 else 0 end, p_now
      from decided d
      join payloads p on p.subject_prefix = d.subject_prefix and p.user_id = d.user_id
      returning dedupe_key, status, payload
    ),
    sent as materialized (
      select d.user_id, d.channel, d.subject, d.url, d.action_type, d.email, d.ord,
             w.payload ->> 'title' as title, w.payload ->> 'message' as message
      from written w join decided d on d.dedupe_key = w.dedupe_key
      where w.status = 'sent'
    ),
    notices as (
      insert into public.notifications (user_id, association_id, type, title, message, data,
                                        action_url, action_type)
      select s.user_id, a,
             case when s.action_type = 'finance' then 'announcement_posted'
                  when p_rule.rule_code like 'meeting%' then 'meeting_reminder'
                  when p_rule.rule_code like 'vote%' then 'reminder'
                  else 'system_alert' end,
             s.title, s.message,
             jsonb_build_object('source', 'automation', 'rule_code', p_rule.rule_code,
                                'subject_id', s.subject),
             s.url, s.action_type
      from sent s where s.channel = 'in_app'
      returning 1
    )
    select array[(select count(*)::integer from written),
                 (select count(*)::integer from written w where w.status = 'sent'),
                 (select count(*)::integer from written w where w.status <> 'sent'), 0],
           array_agg(s.email order by s.ord), array_agg(s.title order by s.ord),
           array_agg(s.message order by s.ord)
      into v_counts, v_to, v_subjects, v_bodies
    from sent s where s.channel = 'email';
    perform kelmar.send_logged_mails(v_to, v_subjects, v_bodies, 'automation',
                                     jsonb_build_object('rule_code', p_rule.rule_code));
  exception when others then
    return kelmar.automation_deliver_each(p_rule, p_now);
  end;
  return v_counts;
end
$$;

-- The cooldown's lookup: one association's sent alerts of a rule since an instant, recipients
-- and channels read from the index.
drop index public.notification_delivery_logs_cooldown_idx;
create index notification_delivery_logs_cooldown_idx
  on public.notification_delivery_logs (association_id, rule_code, sent_at)
  include (user_id, channel) where status = 'sent';

revoke execute on function kelmar.automation_alerts(public.automation_rules, timestamptz),
  kelmar.automation_deliver_rule(public.automation_rules, timestamptz) from public;
